#!/usr/bin/env bash
# Quality of the suggestions' ranking on a labelled set.
#
#   scripts/suggest-eval.sh DIR [--misses] [--build-dir DIR]
#
# DIR holds partner_3.csv (kod;nev), partner_4.csv (kod;nev), pairs.csv
# (kod_3;kod_4, the true pairs) and optionally stored.csv (kod_3;kod_4, pairs
# stored as complete pairs): UTF-8, a header line, ';' between fields. They
# are loaded into a throwaway cluster with schema/suggest.sql, and
# pairing::Candidates (what the suggestions page calls) ranks the top 5 for the
# logistics partner of every true pair. Prints
#   precision@1, recall@5, mrr, median_ms, ties_at_1, misses_at_1,
#   tied_beyond_list, above_not_scored (of the misses: the true partner scores
#   as the first one but is not among the 5; it scores higher but was not found),
#   precision@1_tie_aware, recall@5_tie_aware (a true partner tied with the
#   first counted at place 1, one tied with the fifth among the 5)
# then the first six for the baseline (trigram similarity of the lower-cased,
# accent-folded names, no legal-form handling), each line prefixed "baseline ".
# A true partner that shares the best score with another is counted at place 1:
# the page shows such candidates as a tie (ties_at_1 says how many).
# --misses also lists the logistics partners whose true partner was not first.
#
# A DIR with tetel_3.csv and tetel_4.csv (kod;nev) is an item set (kavro_suggest
# gen --items): loaded with schema/suggest.sql and schema/item_ranking.sql, and
# judged on kavro_tetel_javaslatok strictly in the list's order, with ties_at_1
# and near_twin_above (a near-twin of the true item, its words with another
# quantity, listed above it); the baseline beside it.
#
# A set of 2,000 true pairs among 5,000 partners per side:
#   build/bench/kavro_suggest gen /tmp/suggest-set && scripts/suggest-eval.sh /tmp/suggest-set
set -euo pipefail

. "$(dirname "$0")/common.sh"
need_argument 4,5 "$@"
set_dir=$(cd "$1" && pwd)
shift
build_dir=build misses=()
parse_options suggest-eval --misses:misses=--misses --build-dir=build_dir -- "$@"
labelled_set suggest-eval "$set_dir"

cd "$(dirname "$0")/.."
. scripts/suggest-load.sh

build_target "$build_dir" kavro_suggest

throwaway_cluster suggest-eval $(( 56000 + $$ % 200 )) >&2
# The server account reads the files through psql's \copy, i.e. the client reads them.
psql_super -d postgres -c "CREATE DATABASE suggest_eval TEMPLATE kavro_template"
if (( items )); then
    load_item_set suggest_eval "$set_dir"
    psql_super -d suggest_eval -f schema/suggest.sql -f schema/item_ranking.sql >&2
    "$build_dir/bench/kavro_suggest" eval --items --db suggest_eval --pairs "$set_dir/pairs.csv" "${misses[@]}"
    exit
fi
load_labelled_set suggest_eval "$set_dir"
psql_super -d suggest_eval -f schema/suggest.sql

"$build_dir/bench/kavro_suggest" eval --db suggest_eval --pairs "$set_dir/pairs.csv" "${misses[@]}"
