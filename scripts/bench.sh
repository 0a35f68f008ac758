#!/usr/bin/env bash
# Performance figures of the program's lists (see docs/performance.md).
#
#   scripts/bench.sh [--quick] [--reps N] [--build-dir DIR] [--port PORT] [--out FILE] [--keep]
#
# Builds bench/kavro_bench, starts a throwaway PostgreSQL cluster, loads data
# sets made by schema/dev/generate.sql, runs every figure with the secondary
# indexes of schema/indexes.sql and again without them, and prints the machine
# and a Markdown table of the figures.
#
#   --quick         data set of 100,000 partners and items per side only
#                   (default: 100,000 and 1,000,000, and the 1,000,000 partners
#                   with no pairs at all for the memory and grid figures)
#   --reps N        timed repetitions of each side of a comparison (default 5)
#   --build-dir D   build directory (default: build)
#   --port P        port of the throwaway cluster (default: the first free one
#                   from 55900 up)
#   --out FILE      also write the report to FILE
#   --keep          leave the cluster running and print where it is
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

quick=0 reps=5 build_dir=build port="" out="" keep=0
parse_options bench --quick:quick=1 --reps=reps --build-dir=build_dir --port=port --out=out --keep:keep=1 --help \
    -- "$@"
[[ $reps =~ ^[1-9][0-9]*$ ]] || { echo "bench: bad --reps" >&2; exit 2; }

say() { echo "bench: $*" >&2; }

build_target "$build_dir" kavro_bench
bench=$build_dir/bench/kavro_bench

work=$(mktemp -d /tmp/kavro-bench.XXXXXX)
chmod 0755 "$work" # the server account must reach the cluster below it
cleanup() {
    if (( keep )); then
        say "cluster left running in $work/pg (source $work/pg/env; scripts/pgcluster.sh stop $work/pg)"
    else
        bash scripts/pgcluster.sh stop "$work/pg" >/dev/null 2>&1 || true
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

[[ -n $port ]] || port=$(free_port 55900)
bash scripts/pgcluster.sh start "$work/pg" "$port" >&2
. "$work/pg/env"
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"


# name:partners per side:label:repetitions:figures
sets=("kavro_bench_100k:100000:100k:$reps:1,2,3,4,5,6,7,8")
if (( ! quick )); then
    sets+=("kavro_bench_1m:1000000:1M:$reps:1,2,3,4,5,6,7")
    sets+=("kavro_bench_1m_nopairs::1M, no pairs:$reps:3,4")
fi

load_started=$SECONDS
for set in "${sets[@]}" "kavro_bench_1k:1500:1k::"; do
    IFS=: read -r db n label _ _ <<<"$set"
    if [[ -z $n ]]; then
        continue
    fi
    say "loading $db ($n partners and items per side)"
    psql_super -d postgres -c "CREATE DATABASE $db TEMPLATE kavro_template"
    psql_super -d "$db" -v n="$n" -f schema/dev/generate.sql
done
if (( ! quick )); then
    # Every partner listed: a billing list of exactly 1,000,000 rows.
    say "loading kavro_bench_1m_nopairs"
    psql_super -d postgres -c "CREATE DATABASE kavro_bench_1m_nopairs TEMPLATE kavro_bench_1m"
    psql_super -d kavro_bench_1m_nopairs -c "TRUNCATE partner_kodok" -c "ANALYZE partner_kodok"
fi
# Figure 8: a copy of the 100,000 set where every 25th logistics name is spelt
# as a Latin-1 system leaves it ("õ" for "ő"), which WIN1250 cannot carry.
say "loading kavro_bench_100k_latin"
psql_super -d postgres -c "CREATE DATABASE kavro_bench_100k_latin TEMPLATE kavro_bench_100k"
psql_super -d kavro_bench_100k_latin \
    -c "UPDATE partner_4 SET nev = CASE WHEN nev ~ '[őűŐŰ]' THEN translate(nev, 'őűŐŰ', 'õûÕÛ')
                                        ELSE left(nev, 114) || ' Bõr' END WHERE kod % 25 = 0" \
    -c "VACUUM ANALYZE partner_4"
say "data loaded in $(( SECONDS - load_started )) s"

report=$work/report.md
{
    echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo) memory," \
         "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1); Linux $(uname -r);" \
         "PostgreSQL $("$KAVRO_PGBIN/postgres" --version | awk '{print $3}') (throwaway cluster, default work_mem);" \
         "Qt $(qtpaths6 --qt-version 2>/dev/null || echo 6); $(date -u '+%Y-%m-%d %H:%M UTC')."
    if (( quick )); then
        echo "Mode: --quick (100,000 partners and items per side only); $reps repetitions per side, medians."
    else
        echo "Mode: full (100,000 and 1,000,000 partners and items per side); medians of the repetitions."
    fi
    echo
} >"$report"
"$bench" --header >>"$report"

for indexes in yes no; do
    if [[ $indexes == no ]]; then
        for set in "${sets[@]}"; do
            IFS=: read -r db _ <<<"$set"
            psql_super -d "$db" -f schema/dev/drop_indexes.sql -c "ANALYZE"
        done
        psql_super -d kavro_bench_100k_latin -f schema/dev/drop_indexes.sql -c "ANALYZE"
    fi
    for set in "${sets[@]}"; do
        IFS=: read -r db n label r figures <<<"$set"
        say "figures $figures on $label, indexes: $indexes"
        "$bench" --db "$db" --small-db kavro_bench_1k --label "$label" --indexes "$indexes" \
                 --reps "$r" --figures "$figures" --latin-db "${db}_latin" | tee -a "$report" >&2
    done
done

echo
cat "$report"
if [[ -n $out ]]; then
    cp "$report" "$out"
fi
