#!/usr/bin/env bash
# Several operators pairing partners on one server at once (see README.md,
# Reliability).
#
#   scripts/operators.sh [OPERATORS] [PAIRINGS] [SEED] [kavro_operators options]
#
# Defaults 8 500 1; further options go to the program (e.g. --pool 4).
# Builds bench/kavro_operators, starts a throwaway PostgreSQL cluster, loads
# OPERATORS x PAIRINGS + 200 unpaired partners per side and the journal table
# (schema/journal.sql), runs the operators against it and prints the figures.
# Exits non-zero when a partner ended up in two complete pairs or a stored
# pairing was lost. KAVRO_BUILD_DIR (default build) and KAVRO_BUILD_JOBS apply.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

operators=${1:-8} pairings=${2:-500} seed=${3:-1}
shift $(( $# < 3 ? $# : 3 ))
for value in "$operators" "$pairings" "$seed"; do
    [[ $value =~ ^[0-9]+$ ]] || { echo "operators: arguments are whole numbers: [OPERATORS] [PAIRINGS] [SEED]" >&2; exit 2; }
done
build_dir=${KAVRO_BUILD_DIR:-build}

bash scripts/deps.sh >&2
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
cmake --build "$build_dir" -j "${KAVRO_BUILD_JOBS:-2}" --target kavro_operators >&2

throwaway_cluster operators 56300 >&2
export QT_QPA_PLATFORM=offscreen
db=kavro_operators
psql_super() {
    local database=$1
    shift
    "$KAVRO_PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$KAVRO_PGSOCK" -U postgres -d "$database" "$@"
}

# Every pairing takes up to two partners out of the lists: enough for all of
# them, with no pair rows yet.
psql_super postgres -c "CREATE DATABASE $db TEMPLATE kavro_template"
psql_super "$db" -v n=$(( operators * pairings + 200 )) <<'SQL'
INSERT INTO partner_3 (kod, nev)
    SELECT 0, 'NINCS PARTNER' UNION ALL
    SELECT g, format('Számlázó partner %s Kft.', lpad(g::text, 6, '0')) FROM generate_series(1, :n) g;
INSERT INTO partner_4 (kod, nev)
    SELECT 0, 'NINCS PARTNER' UNION ALL
    SELECT 100000 + g, format('Logisztikai ügyfél %s Bt.', lpad(g::text, 6, '0')) FROM generate_series(1, :n) g;
ANALYZE partner_3, partner_4, partner_kodok;
SQL
psql_super "$db" -f schema/journal.sql

echo "operators: $operators operators x $pairings pairings, seed $seed, $(( operators * pairings + 200 )) partners per side" >&2
"$build_dir/bench/kavro_operators" --database "$db" --operators "$operators" --pairings "$pairings" --seed "$seed" "$@"
