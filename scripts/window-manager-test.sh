#!/usr/bin/env bash
# Runs GUI tests under a real X server (Xvfb) with a real window manager
# (openbox), for what only a window manager does: minimising a window and
# restoring it. Against a throwaway cluster, like scripts/test.sh:
#
#   scripts/window-manager-test.sh [test [test functions...]]
#       default: test_review_page pageOutOfSightAndBack
#
# Needs the packages xvfb and openbox (Debian). The tests run offscreen
# everywhere else and skip what needs the window manager.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

for tool in Xvfb openbox; do
    command -v "$tool" >/dev/null || { echo "window-manager-test: $tool is missing (apt-get install xvfb openbox)" >&2; exit 1; }
done
test=${1:-test_review_page}
shift || true
(( $# > 0 )) || set -- pageOutOfSightAndBack
build_target build "$test"

throwaway_cluster wm $(( 55640 + $$ % 200 ))
display=:$(( 90 + $$ % 100 ))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true; bash scripts/pgcluster.sh stop "$work/pg" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
DISPLAY=$display openbox >"$work/openbox.log" 2>&1 &
wm=$!
sleep 1

DISPLAY=$display QT_QPA_PLATFORM=xcb KAVRO_WINDOW_MANAGER_TEST=1 "build/tests/$test" "$@"
