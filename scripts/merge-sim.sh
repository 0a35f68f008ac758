#!/usr/bin/env bash
# The whole partner merge of a labelled set, through the program's own code
# paths (bench/MergeSim.cpp): the sure pages, the "no counterpart" pages, then
# the suggestions page for the rest, as an operator who knows the truth.
#
#   scripts/merge-sim.sh DIR [--build-dir DIR]
#
# DIR as for scripts/suggest-eval.sh. Loads the set into a throwaway cluster,
# runs the set-up scripts, fills the bands as the owner (a set's tax number
# columns, kavro_suggest gen --tax, named for the refresh and the suggestions
# page, with the index the ranking's docs advise for them), then prints
# partners, decided, wrong_pairs, wrong_none, bulk_rows, single_decisions,
# searches, search_missed, program_wait_s, page_store_ms_median,
# operator_hours_per_100k.
#
#   build/bench/kavro_suggest gen /tmp/merge-set --partners 20000 --pairs 8000 --seed 1 --own-names
#   scripts/merge-sim.sh /tmp/merge-set
#
# Every failure ends with a line on stderr: the program's own reason, and
# "merge-sim: stopped at line N (exit CODE): COMMAND" for the step it broke.
set -Eeuo pipefail
# Whatever stops the script says so: the command, its line and its exit code
# (a signal that ended a program is 128 + its number).
trap 'echo "merge-sim: stopped at line $LINENO (exit $?): $BASH_COMMAND" >&2' ERR

. "$(dirname "$0")/common.sh"
need_argument 6 "$@"
set_dir=$(cd "$1" && pwd)
shift
build_dir=build
parse_options merge-sim --build-dir=build_dir -- "$@"
for f in partner_3.csv partner_4.csv pairs.csv; do
    [[ -r $set_dir/$f ]] || { echo "merge-sim: $set_dir/$f is missing" >&2; exit 2; }
done

cd "$(dirname "$0")/.."
. scripts/suggest-load.sh

build_target "$build_dir" kavro_merge_sim

throwaway_cluster merge-sim $(( 56800 + $$ % 200 )) >&2
psql_super -d postgres -c "CREATE DATABASE merge_sim TEMPLATE kavro_template"
load_labelled_set merge_sim "$set_dir" >&2
for script in suggest.sql journal.sql decision.sql queue.sql band.sql; do
    psql_super -d merge_sim -f "schema/$script" >&2
done
tax=$(tax_refresh_options "$set_dir")
if [[ -n $tax ]]; then
    psql_super -d merge_sim -c "CREATE INDEX ON partner_3 (public.kavro_adoszam8(adoszam::text))" >&2
fi
PGOPTIONS=$tax psql_super -d merge_sim -c "CALL kavro_biztos_frissit()" >&2

# The suggestions page weighs the same columns, named in its settings.
"$build_dir/bench/kavro_merge_sim" --db merge_sim --pairs "$set_dir/pairs.csv" ${tax:+--tax-columns adoszam,adoszam}
