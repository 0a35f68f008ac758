#!/usr/bin/env bash
# Speed of the suggestions' ranking: top 5 candidates for one logistics partner,
# as pairing::Candidates returns them to the window (statement and result).
#
#   scripts/suggest-bench.sh [--n 1000000] [--set DIR] [--cluster DIR] [--eval N]
#                            [--reps 200] [--reps-without 3] [--build-dir DIR]
#
# Data: --set DIR loads a labelled set of kavro_suggest gen (partner_3.csv,
# partner_4.csv, stored.csv as complete pairs; the realistic 1M set is
#   build/bench/kavro_suggest gen DIR --partners 1000000 --pairs 600000 --stored 598000
# ), otherwise schema/dev/generate.sql makes --n partners per side (copied names).
# Runs schema/suggest.sql (timed: it builds the indexes; prints their size),
# then times --reps calls for random unpaired logistics partners with the
# indexes, --eval N: quality on N of the set's true pairs (pairs.csv), and
# --reps-without calls without the indexes (a full scan each, for scale only).
# Prints median, p95, p99 and max in milliseconds.
#
# --cluster DIR keeps the cluster in DIR (started again if it is there) and
# the loaded data with it, so that a second run only re-runs suggest.sql and
# the measurements; stop it with scripts/pgcluster.sh stop DIR. Without it the
# cluster is thrown away at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/suggest-load.sh

n=1000000 reps=200 reps_without=3 build_dir=build set_dir= cluster= eval_n=0
parse_options suggest-bench --n=n --set=set_dir --cluster=cluster --eval=eval_n --reps=reps \
    --reps-without=reps_without --build-dir=build_dir --help -- "$@"
[[ -z $set_dir ]] || set_dir=$(cd "$set_dir" && pwd)

build_target "$build_dir" kavro_suggest

if [[ -n $cluster ]]; then
    if [[ -f $cluster/env ]]; then
        . "$cluster/env"
        bash scripts/pgcluster.sh start "$cluster" "$PGPORT" >&2
    else
        bash scripts/pgcluster.sh start "$cluster" "$(free_port $(( 56400 + $$ % 200 )))" >&2
    fi
    . "$cluster/env"
else
    throwaway_cluster suggest-bench $(( 56200 + $$ % 200 )) >&2
fi
say() { echo "suggest-bench: $*" >&2; }

if [[ -n $("$KAVRO_PGBIN/psql" -X -At -h "$KAVRO_PGSOCK" -U postgres -d postgres \
             -c "SELECT 1 FROM pg_database WHERE datname = 'suggest_bench'") ]]; then
    say "using the data already loaded in $cluster"
else
    psql_super -d postgres -c "CREATE DATABASE suggest_bench TEMPLATE kavro_template"
    if [[ -n $set_dir ]]; then
        say "loading $set_dir"
        load_labelled_set suggest_bench "$set_dir"
    else
        say "generating $n partners per side"
        psql_super -d suggest_bench -v n="$n" -f schema/dev/generate.sql
    fi
fi
say "running schema/suggest.sql"
started=$SECONDS
psql_super -d suggest_bench -f schema/suggest.sql
setup_s=$(( SECONDS - started ))

echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1);" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg); PostgreSQL $("$KAVRO_PGBIN/postgres" --version | awk '{print $3}');" \
     "$(psql_super -At -d suggest_bench -c 'SELECT count(*) FROM partner_4') logistics partners; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "suggest.sql (functions and indexes): ${setup_s} s"
# A figure to compare machines by: the same plain work on every run.
reference_ms() {
    psql_super -d suggest_bench -c '\timing on' -c 'SELECT count(*) FROM generate_series(1, 1000000)' \
        | sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p'
}
echo "reference (SELECT count(*) FROM generate_series(1, 1000000)), three runs:" \
     "$(reference_ms) ms, $(reference_ms) ms, $(reference_ms) ms"
psql_super -At -F ' ' -d suggest_bench -c "
    SELECT 'index ' || c.relname, pg_size_pretty(pg_relation_size(c.oid))
      FROM pg_class c
     WHERE c.relname IN ('partner_3_nev_mag_trgm_idx', 'partner_3_nev_kulcs_idx', 'partner_4_nev_kulcs_idx',
                         'partner_3_nev_szo_idx')
     ORDER BY 1"
echo "with indexes:"
"$build_dir/bench/kavro_suggest" time --db suggest_bench --reps "$reps" | sed 's/^/  /'
if (( eval_n > 0 )) && [[ -n $set_dir ]]; then
    echo "quality on $eval_n true pairs:"
    "$build_dir/bench/kavro_suggest" eval --db suggest_bench --pairs "$set_dir/pairs.csv" --sample "$eval_n" \
        --no-baseline | sed 's/^/  /'
fi
if (( reps_without > 0 )); then
    [[ -z $cluster ]] || { say "--reps-without would drop the kept cluster's indexes; skipped"; exit 0; }
    psql_super -d suggest_bench -c "DROP INDEX partner_3_nev_mag_trgm_idx, partner_3_nev_kulcs_idx, partner_4_nev_kulcs_idx,
                                               partner_3_nev_szo_idx; ANALYZE"
    echo "without the set-up script's indexes:"
    "$build_dir/bench/kavro_suggest" time --db suggest_bench --reps "$reps_without" | sed 's/^/  /'
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
