#!/usr/bin/env bash
# Builds the project and runs the whole test suite against a throwaway
# PostgreSQL cluster (no demo data; tests clone kavro_template or fill the
# tables themselves).
#
#   scripts/test.sh [extra ctest arguments...]      e.g. -R Partner
#
# The tests see PGPORT, PGPASSFILE and the KAVRO_PG* variables of the
# cluster's env file (see scripts/pgcluster.sh), QT_QPA_PLATFORM=offscreen and
# an empty XDG_CONFIG_HOME of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

bash scripts/deps.sh
bash scripts/build.sh build

work=$(mktemp -d /tmp/kavro-test.XXXXXX)
chmod 0755 "$work"   # the server account must reach the cluster below it
cleanup() {
    bash scripts/pgcluster.sh stop "$work/pg" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

port=$(free_port $(( 55440 + $$ % 200 )))
bash scripts/pgcluster.sh start "$work/pg" "$port"
. "$work/pg/env"

export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

status=0
ctest --test-dir build --output-on-failure --no-tests=error "$@" || status=$?

if (( status != 0 )) && [[ -f $work/pg/log/postgresql.log ]]; then
    echo "--- last lines of the PostgreSQL server log"
    tail -n 40 "$work/pg/log/postgresql.log" || true
fi
exit "$status"
