#!/usr/bin/env bash
# Renders a picture of every page of the window into docs/page-<tab>.png:
# builds, starts a throwaway cluster with the demo data, and runs
# tools/kavro_screenshots offscreen against it. Re-run it when a page changes
# or a page is added.
#
#   scripts/screenshots.sh [SECONDS [WIDTHxHEIGHT]]   time given to loading the lists (default 3),
#                                                     the window resized first (docs/ keeps the default size)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

bash scripts/deps.sh
bash scripts/build.sh build
throwaway_cluster shots $(( 55840 + $$ % 100 )) --demo

demo_settings
# The export dialog opens in the documents folder: one with a folder in it.
mkdir -p "$work/Dokumentumok/Exportok"
printf 'XDG_DOCUMENTS_DIR="%s"\n' "$work/Dokumentumok" >"$XDG_CONFIG_HOME/user-dirs.dirs"
export TMPDIR=$work
# Dates as on a Hungarian desktop (Qt takes them from LC_TIME).
LC_TIME=hu_HU.UTF-8 QT_QPA_PLATFORM=offscreen build/tools/kavro_screenshots "${KAVRO_SHOTS_DIR:-docs}" "${1:-3}" ${2:+"$2"}
