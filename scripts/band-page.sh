#!/usr/bin/env bash
# The review page of the sure band on a labelled set, timed and drawn.
#
#   scripts/band-page.sh DIR [--pages N] [--screenshot FILE] [--build-dir DIR]
#
# DIR as for scripts/band-eval.sh (build/bench/kavro_suggest gen). Loads the set
# into a throwaway cluster, runs suggest.sql, queue.sql and band.sql, refreshes
# the band (a set with tax numbers with their columns named, as band-eval.sh
# does) and runs `kavro_suggest band` on it as the program's role: the
# page's claim and drawing, storing and undo times (see bench/SuggestTool.cpp),
# and with --screenshot the first page as a PNG (the guide's pictures are
# scripts/screenshots.sh's, on the demo data).
#
#   build/bench/kavro_suggest gen /tmp/band-set --seed 1
#   scripts/band-page.sh /tmp/band-set --screenshot /tmp/band-page.png
set -euo pipefail

. "$(dirname "$0")/common.sh"
need_argument 4 "$@"
set_dir=$(cd "$1" && pwd)
shift
build_dir=build pages=5 picture=
parse_options band-page --pages=pages --screenshot=picture --build-dir=build_dir -- "$@"
[[ -z $picture ]] || picture=$(realpath -m "$picture")

cd "$(dirname "$0")/.."
. scripts/suggest-load.sh

build_target "$build_dir" kavro_suggest
throwaway_cluster band-page $(( 56800 + $$ % 200 )) >&2
psql_super -d postgres -c "CREATE DATABASE band_page TEMPLATE kavro_template"
load_labelled_set band_page "$set_dir" >&2
for script in suggest.sql journal.sql decision.sql queue.sql band.sql; do
    psql_super -d band_page -f "schema/$script" >&2
done
PGOPTIONS=$(tax_refresh_options "$set_dir") psql_super -d band_page -c "CALL kavro_biztos_frissit()" >&2
"$build_dir/bench/kavro_suggest" band --db band_page --pages "$pages" ${picture:+--screenshot "$picture"}
