#!/usr/bin/env bash
# Speed of the suggestions' ranking: top 5 candidates for one logistics partner,
# as pairing::Candidates returns them to the window (statement and result),
# on the data set of schema/generate.sql.
#
#   scripts/suggest-bench.sh [--n 1000000] [--reps 200] [--reps-without 3] [--build-dir DIR]
#
# Starts a throwaway cluster, generates n partners per side, runs
# schema/suggest.sql (timed: it builds the indexes), then times
# --reps calls for random unpaired logistics partners with the indexes and
# --reps-without calls without those indexes (a full scan each, for
# scale only). Prints median, p95 and max in milliseconds.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

n=1000000 reps=200 reps_without=3 build_dir=build
while [[ $# -gt 0 ]]; do
    case $1 in
        --n) n=$2; shift ;;
        --reps) reps=$2; shift ;;
        --reps-without) reps_without=$2; shift ;;
        --build-dir) build_dir=$2; shift ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "suggest-bench: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done

build_target "$build_dir" kavro_suggest

throwaway_cluster suggest-bench $(( 56200 + $$ % 200 )) >&2
psql_super() { "$KAVRO_PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$KAVRO_PGSOCK" -U postgres "$@"; }
say() { echo "suggest-bench: $*" >&2; }

psql_super -d postgres -c "CREATE DATABASE suggest_bench TEMPLATE kavro_template"
say "generating $n partners per side"
psql_super -d suggest_bench -v n="$n" -f schema/generate.sql
say "running schema/suggest.sql"
started=$SECONDS
psql_super -d suggest_bench -f schema/suggest.sql
setup_s=$(( SECONDS - started ))

echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1);" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg); PostgreSQL $("$KAVRO_PGBIN/postgres" --version | awk '{print $3}');" \
     "$n partners per side; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "suggest.sql (functions and indexes): ${setup_s} s"
echo "with indexes:"
"$build_dir/bench/kavro_suggest" time --db suggest_bench --reps "$reps" | sed 's/^/  /'
if (( reps_without > 0 )); then
    psql_super -d suggest_bench -c "DROP INDEX partner_3_nev_mag_trgm_idx, partner_3_nev_kulcs_idx, partner_4_nev_kulcs_idx; ANALYZE"
    echo "without the set-up script's indexes:"
    "$build_dir/bench/kavro_suggest" time --db suggest_bench --reps "$reps_without" | sed 's/^/  /'
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
