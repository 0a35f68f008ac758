#!/usr/bin/env bash
# Item store + next through the pairing core, with the partners' same steps as
# the reference in the same run (bench/ItemStoreBench.cpp).
#
#   scripts/bench-item-store.sh [--n N] [--reps R] [--build-dir DIR]
#
#   --n N           partners and items per side (default 200,000; schema/dev/generate.sql)
#   --reps R        pairs stored and timed per kind (default 30; one more warms up)
#   --build-dir D   build directory (default: build)
#
# Starts a throwaway cluster, loads the data set and every set-up script the
# items' work queue and ranking need, runs bench/kavro_bench_items and removes
# the cluster again.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

n=200000 reps=30 build_dir=build
parse_options bench-item-store --n=n --reps=reps --build-dir=build_dir --help -- "$@"
[[ $n =~ ^[1-9][0-9]*$ && $reps =~ ^[1-9][0-9]*$ ]] || { echo "bench-item-store: bad --n or --reps" >&2; exit 2; }

build_target "$build_dir" kavro_bench_items

throwaway_cluster bench-items 56700


db=kavro_bench_items
started=$SECONDS
psql_super -d postgres -c "CREATE DATABASE $db TEMPLATE kavro_template"
psql_super -d "$db" -v n="$n" -v seed=1 -f schema/dev/generate.sql
for script in journal.sql suggest.sql item_ranking.sql decision.sql queue.sql items.sql; do
    psql_super -d "$db" -f "schema/$script" >&2
done
psql_super -d "$db" -c "ANALYZE"
echo "bench-item-store: $n per side loaded with the set-up in $(( SECONDS - started )) s" >&2

echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1);" \
     "$n partners and items per side (schema/dev/generate.sql, seed 1); $(date -u '+%Y-%m-%d %H:%M UTC')."
"$build_dir/bench/kavro_bench_items" --db "$db" --port "$PGPORT" --reps "$reps"
