#!/usr/bin/env bash
# Store + next on the suggestions page (see docs/performance.md): the time
# from Enter on a picked candidate until the next logistics partner's
# candidates are shown, in the real window offscreen.
#
#   scripts/bench-suggest-store.sh [--n N] [--reps R] [--build-dir DIR]
#
#   --n N           partners and items per side (default 1,000,000; schema/dev/generate.sql)
#   --reps R        pairs stored and timed (default 30; one more warms up)
#   --build-dir D   build directory (default: build)
#   --queue         with the work queue (schema/queue.sql): the next partner is
#                   claimed before its candidates are read
#   --none          key 0 ("Nincs párja", schema/decision.sql) instead of a
#                   pair, and the progress counts read on their own
#
# Starts a throwaway cluster, loads the data set and schema/suggest.sql, runs
# bench/kavro_bench_suggest_store and removes the cluster again.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

n=1000000 reps=30 build_dir=build queue=0 none=0
parse_options bench-suggest-store --n=n --reps=reps --build-dir=build_dir --queue:queue=1 --none:none=1 --help \
    -- "$@"
[[ $n =~ ^[1-9][0-9]*$ && $reps =~ ^[1-9][0-9]*$ ]] || { echo "bench-suggest-store: bad --n or --reps" >&2; exit 2; }

build_target "$build_dir" kavro_bench_suggest_store

throwaway_cluster bench-suggest 56600
export QT_QPA_PLATFORM=offscreen


db=kavro_bench_suggest
started=$SECONDS
psql_super -d postgres -c "CREATE DATABASE $db TEMPLATE kavro_template"
psql_super -d "$db" -v n="$n" -v seed=1 -f schema/dev/generate.sql
psql_super -d "$db" -f schema/suggest.sql -c "ANALYZE" >&2
if (( queue || none )); then
    psql_super -d "$db" -f schema/journal.sql >&2
    psql_super -d "$db" -f schema/decision.sql >&2
fi
if (( queue )); then
    psql_super -d "$db" -f schema/queue.sql >&2
fi
echo "bench-suggest-store: $n per side loaded with the suggestion set-up in $(( SECONDS - started )) s" >&2

echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1);" \
     "$n partners per side (schema/dev/generate.sql, seed 1) with schema/suggest.sql" \
     "$( (( queue )) && echo "and schema/queue.sql" || echo "without the work queue")$( (( none )) && echo ", decision.sql"); $(date -u '+%Y-%m-%d %H:%M UTC')."
"$build_dir/bench/kavro_bench_suggest_store" --db "$db" --port "$PGPORT" --reps "$reps" $( (( none )) && echo --none)
