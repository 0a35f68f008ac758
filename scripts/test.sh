#!/usr/bin/env bash
# Checks the include floors (scripts/check-floors.sh), builds the project and
# runs the whole test suite against a throwaway PostgreSQL cluster (no demo
# data; tests clone kavro_template or fill the tables themselves).
#
#   scripts/test.sh [extra ctest arguments...]      e.g. -R Partner
#
# The tests see PGPORT, PGPASSFILE and the KAVRO_PG* variables of the
# cluster's env file (see scripts/pgcluster.sh), QT_QPA_PLATFORM=offscreen and
# an empty XDG_CONFIG_HOME of their own.
#
# A second pass runs the same tests, on the same cluster, built with
# AddressSanitizer and UndefinedBehaviorSanitizer (KAVRO_SANITIZE=ON, in
# build-sanitize/); KAVRO_SANITIZE_TESTS=0 skips it. The run ends with the
# reliability summary (scripts/reliability.sh): faults injected and survived,
# bad inputs tried, pair rows lost, and the sanitizer pass's result. Before the
# summary a full run builds and checks the Debian package
# (scripts/package-check.sh; KAVRO_PACKAGE_CHECK=0 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

# Before anything is built: every include points down the floors.
bash scripts/check-floors.sh
bash scripts/deps.sh
bash scripts/build.sh build
sanitize=${KAVRO_SANITIZE_TESTS:-1}
if [[ $sanitize != 0 ]]; then
    bash scripts/build.sh build-sanitize -DKAVRO_SANITIZE=ON
fi

throwaway_cluster test $(( 55440 + $$ % 200 ))
export QT_QPA_PLATFORM=offscreen

server_log_tail() {
    if [[ -f $work/pg/log/postgresql.log ]]; then
        echo "--- last lines of the PostgreSQL server log"
        tail -n 40 "$work/pg/log/postgresql.log" || true
    fi
}

status=0
KAVRO_RELIABILITY_LOG=$work/reliability.txt \
    ctest --test-dir build --output-on-failure --no-tests=error "$@" || status=$?
(( status == 0 )) || server_log_tail

sanitizer="not run (KAVRO_SANITIZE_TESTS=0)"
if [[ $sanitize != 0 ]]; then
    echo "--- the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer"
    sanitize_status=0
    ASAN_OPTIONS=halt_on_error=1:print_stacktrace=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0 \
        ctest --test-dir build-sanitize --output-on-failure --no-tests=error "$@" \
        | tee "$work/sanitize.log" || sanitize_status=$?
    outcome=$(grep -E 'tests passed' "$work/sanitize.log" | tail -n 1 || true)
    if (( sanitize_status == 0 )); then
        sanitizer="clean (ASan + UBSan: ${outcome:-no result line})"
    else
        sanitizer="FAILED (ASan + UBSan: ${outcome:-no result line})"
        status=1
        server_log_tail
    fi
fi

# The Debian package, checked on the same cluster (scripts/package-check.sh).
# Part of a full run; with ctest arguments only when KAVRO_PACKAGE_CHECK=1, and
# KAVRO_PACKAGE_CHECK=0 always skips it.
package_check=${KAVRO_PACKAGE_CHECK:-$(( $# == 0 ))}
if [[ $package_check != 0 ]]; then
    echo "--- the Debian package"
    bash scripts/package-check.sh build || { status=1; server_log_tail; }
fi

echo
bash scripts/reliability.sh "$work/reliability.txt" "$sanitizer" || status=1
exit "$status"
