#!/usr/bin/env bash
# Builds the program and runs it against a throwaway PostgreSQL cluster that
# holds the demo data.  Everything is removed again when the program exits.
#
#   scripts/demo.sh [program arguments...]
#
# Runs under xvfb-run when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

bash scripts/deps.sh
bash scripts/build.sh build

throwaway_cluster demo 55432 --demo

demo_settings

# The program runs in the background so that a signal to this script ends it
# before the cluster is removed.
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "demo: no display, running under xvfb-run"
    xvfb-run -a build/egyesit "$@" &
else
    build/egyesit "$@" &
fi
child=$!
stop_child() {
    # Under xvfb-run end the program only: xvfb-run then removes its X server.
    pkill -TERM -P "$child" -x egyesit 2>/dev/null || kill -TERM "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
}
trap 'stop_child; exit 130' INT
trap 'stop_child; exit 143' TERM

status=0
wait "$child" || status=$?
exit "$status"
