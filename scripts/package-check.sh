#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) from an existing build tree and checks
# the package itself, not the build:
#   - control fields: name, runtime dependencies from dpkg-shlibdeps (the Qt 6
#     and libpq libraries, no -dev package), a description
#   - dpkg-deb --contents: exactly the expected files
#   - desktop-file-validate and appstreamcli validate (offline) on the packaged files
#   - the binaries: no RPATH/RUNPATH, stripped, no path of the source or build tree
#   - the program from the extracted package (dpkg-deb -x) starts offscreen against
#     the server, with nothing from the build tree, and loads its six lists: the
#     server's statement log shows its session running them without an error
#
#   scripts/package-check.sh [BUILD_DIR]      (default: build)
#
# scripts/test.sh runs it after the tests on its own cluster (PGPORT, PGPASSFILE
# and KAVRO_PG* set). Run by hand it builds and starts a throwaway cluster itself.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

build=${1:-build}
started_cluster=0
if [[ -z ${KAVRO_PGDIR:-} ]]; then
    bash scripts/deps.sh
    bash scripts/build.sh "$build"
    throwaway_cluster package $(( 55640 + $$ % 200 ))
    started_cluster=1
fi
build=$(cd "$build" && pwd)
repo=$PWD

tmp=$(mktemp -d /tmp/kavro-package.XXXXXX)
chmod 0755 "$tmp"
program_pid=
log_switched=0
psql_super() {
    "$KAVRO_PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$KAVRO_PGSOCK" -p "$PGPORT" -U postgres "$@"
}
cleanup() {
    if [[ -n $program_pid ]]; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    if (( log_switched )); then
        psql_super -d postgres -c 'ALTER ROLE "Kavrosoftix_egyesit_User" IN DATABASE "Kavrosoftix_egyesit_Data" RESET log_statement' || true
    fi
    rm -rf "$tmp"
    if (( started_cluster )); then
        bash scripts/pgcluster.sh stop "$work/pg" >/dev/null 2>&1 || true
        rm -rf "$work"
    fi
}
trap cleanup EXIT

failures=0
fail() { echo "package-check: FAIL: $*" >&2; failures=$(( failures + 1 )); }
ok() { echo "package-check: ok: $*"; }

# --- build the package
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/deb" >"$tmp/cpack.log" 2>&1 \
    || { cat "$tmp/cpack.log" >&2; echo "package-check: cpack failed" >&2; exit 1; }
shopt -s nullglob
debs=("$tmp"/deb/kavro-egyesit_*.deb)
shopt -u nullglob
(( ${#debs[@]} == 1 )) || { echo "package-check: expected one kavro-egyesit .deb, found ${#debs[@]}" >&2; exit 1; }
deb=${debs[0]}
echo "package-check: built $(basename "$deb")"

# --- control fields
[[ $(dpkg-deb -f "$deb" Package) == kavro-egyesit ]] && ok "package name" || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "package-check: Depends: $depends"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libpq5 libxlsxwriter4 qt6-translations-l10n; do
    pattern="(^|[ ,])$lib([ ,(]|\$)"
    [[ $depends =~ $pattern ]] && ok "depends on $lib" || fail "no dependency on $lib"
done
[[ $depends != *-dev* ]] && ok "no -dev dependency" || fail "a -dev package among the dependencies"
description=$(dpkg-deb -f "$deb" Description)
[[ -n $(head -n 1 <<<"$description") && $(wc -l <<<"$description") -gt 1 ]] \
    && ok "description (summary and long text)" || fail "no summary or no long description"

# --- contents: exactly these files (directories aside)
expected=(
    ./usr/bin/egyesit
    ./usr/bin/kavro-export
    ./usr/bin/kavro-admin
    ./usr/share/applications/hu.kavrosoftix.egyesit.desktop
    ./usr/share/metainfo/hu.kavrosoftix.egyesit.metainfo.xml
    ./usr/share/icons/hicolor/scalable/apps/hu.kavrosoftix.egyesit.svg
    ./usr/share/icons/hicolor/48x48/apps/hu.kavrosoftix.egyesit.png
    ./usr/share/icons/hicolor/128x128/apps/hu.kavrosoftix.egyesit.png
    ./usr/share/doc/kavro-egyesit/copyright
)
# Every set-up script of schema/ and its parts; schema/dev/ (the data
# generators and the index switch) stays out.
while IFS= read -r script; do
    expected+=("./usr/share/kavro-egyesit/${script#schema/}")
done < <(find schema -name '*.sql' -not -path 'schema/dev/*' | sort)
for needed in install.sql status.sql schema.sql indexes.sql journal.sql suggest.sql decision.sql queue.sql band.sql; do
    [[ " ${expected[*]} " == *"/kavro-egyesit/$needed "* ]] || fail "schema/$needed is missing from the source tree"
done
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort >"$tmp/contents.txt"
printf '%s\n' "${expected[@]}" | sort >"$tmp/expected.txt"
if diff -u "$tmp/expected.txt" "$tmp/contents.txt" >"$tmp/contents.diff"; then
    ok "contents (${#expected[@]} files)"
else
    fail "contents differ from the expected list (- expected, + in the package):"
    cat "$tmp/contents.diff" >&2
fi

# --- the extracted package
root=$tmp/root
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/hu.kavrosoftix.egyesit.desktop
desktop-file-validate "$desktop" && ok "desktop-file-validate" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/hu.kavrosoftix.egyesit.metainfo.xml" \
    && ok "appstreamcli validate" || fail "appstreamcli validate"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[[ -x $root/usr/bin/$exec_name ]] && ok "desktop entry starts usr/bin/$exec_name" || fail "Exec=$exec_name is not in usr/bin"

for binary in egyesit kavro-export kavro-admin; do
    file=$root/usr/bin/$binary
    if readelf -d "$file" | grep -Eq '\((RPATH|RUNPATH)\)'; then
        fail "$binary has an RPATH/RUNPATH: $(readelf -d "$file" | grep -E 'RPATH|RUNPATH')"
    else
        ok "$binary: no RPATH/RUNPATH"
    fi
    file -b "$file" | grep -q ', stripped' && ok "$binary: stripped" || fail "$binary is not stripped"
    if grep -aqF -e "$repo" -e "$build" "$file"; then
        fail "$binary holds a path of the source or build tree"
    else
        ok "$binary: no source or build tree path"
    fi
done

# --- the extracted program against the server
appname=kavro-package-check-$$
mkdir -p "$tmp/home" "$tmp/config/Kavrosoftix" "$tmp/tmpdir"
mkdir -m 0700 "$tmp/runtime"
printf '[database]\nremote_host=localhost\n' >"$tmp/config/Kavrosoftix/egyesit.ini"
serverlog=$KAVRO_PGDIR/log/postgresql.log
psql_super -d postgres -c 'ALTER ROLE "Kavrosoftix_egyesit_User" IN DATABASE "Kavrosoftix_egyesit_Data" SET log_statement = '"'all'"
log_switched=1
offset=$(( $(stat -c %s "$serverlog") + 1 ))
# A clean environment: the cluster's port and password file, the settings file
# naming localhost, nothing that points into the source or build tree.
(cd "$tmp" && exec env -i PATH=/usr/bin:/bin HOME="$tmp/home" LANG=C.UTF-8 \
    XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" TMPDIR="$tmp/tmpdir" \
    QT_QPA_PLATFORM=offscreen PGPORT="$PGPORT" PGPASSFILE="$PGPASSFILE" PGAPPNAME="$appname" \
    "$root/usr/bin/egyesit") >"$tmp/egyesit.out" 2>&1 &
program_pid=$!

lists=(
    "SELECT partner_3.kod, partner_3.nev"
    "SELECT partner_4.kod, partner_4.nev"
    "SELECT partner_kod_3, nev_3, partner_kod_4, nev_4"
    "SELECT tetel_3.kod, tetel_3.lang_0000040e"
    "SELECT tetel_4.kod, tetel_4.lang_0000040e"
    "SELECT kod_3, nev_3, kod_4, nev_4"
)
session_pid=
missing=("${lists[@]}")
for (( i = 0; i < 60 && ${#missing[@]} > 0; i++ )); do
    sleep 0.5
    kill -0 "$program_pid" 2>/dev/null || break
    [[ -n $session_pid ]] || session_pid=$(psql_super -d postgres -tA -c \
        "SELECT pid FROM pg_stat_activity WHERE application_name = '$appname' LIMIT 1")
    [[ -n $session_pid ]] || continue
    tail -c +"$offset" "$serverlog" | grep -F "[$session_pid] " >"$tmp/session.log" || true
    missing=()
    for statement in "${lists[@]}"; do
        grep -qF "execute <unnamed>: $statement" "$tmp/session.log" || missing+=("$statement")
    done
done
sleep 1   # let a failing statement's error reach the log
if ! kill -0 "$program_pid" 2>/dev/null; then
    fail "the extracted program ended by itself; its output:"
    cat "$tmp/egyesit.out" >&2
elif [[ -z $session_pid ]]; then
    fail "the extracted program opened no session (application_name $appname)"
elif (( ${#missing[@]} > 0 )); then
    fail "the extracted program's session (pid $session_pid) did not run: ${missing[*]}"
else
    ok "the extracted program (session pid $session_pid) loaded its ${#lists[@]} lists"
fi
tail -c +"$offset" "$serverlog" | grep -F "[${session_pid:-none}] " | grep -E ' (ERROR|FATAL):' >"$tmp/errors.log" || true
[[ ! -s $tmp/errors.log ]] && ok "no server error in its session" || { fail "server errors in its session:"; cat "$tmp/errors.log" >&2; }

# --- the extracted set-up command on a database of its own: it finds the
# packaged scripts beside it and ends with every feature ready, twice
# (the demo data, so that the band has pairs)
psql_super -d postgres -c "DROP DATABASE IF EXISTS kavro_package_setup" -c "CREATE DATABASE kavro_package_setup TEMPLATE kavro_template"
psql_super -d kavro_package_setup -f schema/dev/demo_data.sql
for run in 1 2; do
    if env -i PATH=/usr/bin:/bin HOME="$tmp/home" LANG=C.UTF-8 \
        "$root/usr/bin/kavro-admin" setup -h "$KAVRO_PGSOCK" -p "$PGPORT" -U postgres -d kavro_package_setup \
        >"$tmp/admin.out" 2>&1; then
        ok "kavro-admin setup, run $run: $(grep -c ': kész' "$tmp/admin.out") features ready"
    else
        fail "kavro-admin setup, run $run, failed; its output:"
        cat "$tmp/admin.out" >&2
    fi
done
psql_super -d postgres -c "DROP DATABASE kavro_package_setup" >/dev/null

if (( failures > 0 )); then
    echo "package-check: $failures check(s) failed" >&2
    exit 1
fi
echo "package-check: all checks passed"
