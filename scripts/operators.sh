#!/usr/bin/env bash
# Several operators pairing partners on one server at once (see docs/reliability.md,
# several operators).
#
#   scripts/operators.sh [OPERATORS] [PAIRINGS] [SEED] [kavro_operators options]
#
# Defaults 8 500 1; further options go to the program (e.g. --pool 4).
# Builds bench/kavro_operators, starts a throwaway PostgreSQL cluster, loads
# OPERATORS x PAIRINGS + 200 unpaired partners per side and the journal table
# (schema/journal.sql), runs the operators against it and prints the figures.
# Exits non-zero when a partner ended up in two complete pairs or a stored
# pairing was lost. KAVRO_BUILD_DIR (default build) and KAVRO_BUILD_JOBS apply.
#
# --suggestions: the windows work on the suggestions page instead (docs/reliability.md, the
# work queue), each storing the best candidate of the partner it shows as fast
# as it can. The billing and logistics names then agree one to one, and
# suggest.sql and the work queue's queue.sql are loaded too (--no-queue: not
# queue.sql, as before the queue). --kill-one-after K kills window 0 after K
# stored pairs and checks that its partners come back once its leases ran out;
# --lease-seconds S shortens the lease in this throwaway database (default 180).
#   scripts/operators.sh 4 100 1 --suggestions [--kill-one-after 50 --lease-seconds 20]
#
# --items: the operators pair items instead, through the items' work queue
# (schema/items.sql) and the pairing core, without a window; billing and
# logistics item names agree one to one.
#   scripts/operators.sh 4 100 1 --items
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

operators=${1:-8} pairings=${2:-500} seed=${3:-1}
shift $(( $# < 3 ? $# : 3 ))
suggestions=0 items=0 queue=1 lease=180 program=()
while [[ $# -gt 0 ]]; do
    case $1 in
        --suggestions) suggestions=1; program+=("$1") ;;
        --items) items=1; program+=("$1") ;;
        --no-queue) queue=0 ;;
        --lease-seconds) lease=${2:-}; shift ;;
        *) program+=("$1") ;;
    esac
    shift
done
[[ $lease =~ ^[1-9][0-9]*$ ]] || { echo "operators: --lease-seconds takes whole seconds" >&2; exit 2; }
for value in "$operators" "$pairings" "$seed"; do
    [[ $value =~ ^[0-9]+$ ]] || { echo "operators: arguments are whole numbers: [OPERATORS] [PAIRINGS] [SEED]" >&2; exit 2; }
done
build_dir=${KAVRO_BUILD_DIR:-build}

build_target "$build_dir" kavro_operators

throwaway_cluster operators 56300 >&2
export QT_QPA_PLATFORM=offscreen
db=kavro_operators

# Every pairing takes up to two partners out of the lists: enough for all of
# them, with no pair rows yet.
psql_super -d postgres -c "CREATE DATABASE $db TEMPLATE kavro_template"
if (( suggestions )); then
    # The best candidate of each logistics partner is its billing namesake.
    billing_name="Ügyfél %s Kft." logistics_name="Ügyfél %s Kft."
else
    billing_name="Számlázó partner %s Kft." logistics_name="Logisztikai ügyfél %s Bt."
fi
psql_super -d "$db" -v n=$(( operators * pairings + 200 )) -v billing="$billing_name" -v logistics="$logistics_name" <<'SQL'
INSERT INTO partner_3 (kod, nev)
    SELECT 0, 'NINCS PARTNER' UNION ALL
    SELECT g, format(:'billing', lpad(g::text, 6, '0')) FROM generate_series(1, :n) g;
INSERT INTO partner_4 (kod, nev)
    SELECT 0, 'NINCS PARTNER' UNION ALL
    SELECT 100000 + g, format(:'logistics', lpad(g::text, 6, '0')) FROM generate_series(1, :n) g;
ANALYZE partner_3, partner_4, partner_kodok;
SQL
psql_super -d "$db" -f schema/journal.sql >&2
if (( items )); then
    psql_super -d "$db" -v n=$(( operators * pairings + 200 )) <<'SQL'
INSERT INTO tetel_3 (kod, lang_0000040e) SELECT g, format('Cikk %s 1 kg', lpad(g::text, 6, '0')) FROM generate_series(1, :n) g;
INSERT INTO tetel_4 (kod, lang_0000040e)
    SELECT 100000 + g, format('Cikk %s 1 kg', lpad(g::text, 6, '0')) FROM generate_series(1, :n) g;
ANALYZE tetel_3, tetel_4, tetel_kodok;
SQL
    for script in suggest.sql decision.sql queue.sql items.sql; do
        psql_super -d "$db" -f "schema/$script" >&2
    done
    echo "operators: items, through the items' work queue" >&2
fi
if (( suggestions )); then
    psql_super -d "$db" -f schema/suggest.sql >&2
    if (( queue )); then
        psql_super -d "$db" -f schema/decision.sql >&2
        psql_super -d "$db" -f schema/queue.sql >&2
        if (( lease != 180 )); then
            psql_super -d "$db" -c "CREATE OR REPLACE FUNCTION public.kavro_foglalas_ideje() RETURNS interval
                                 LANGUAGE sql IMMUTABLE AS \$\$ SELECT interval '$lease seconds' \$\$"
        fi
    fi
    echo "operators: the suggestions page, work queue $( (( queue )) && echo "on (lease $lease s)" || echo off)" >&2
fi

echo "operators: $operators operators x $pairings pairings, seed $seed, $(( operators * pairings + 200 )) $( (( items )) && echo items || echo partners) per side" >&2
"$build_dir/bench/kavro_operators" --database "$db" --operators "$operators" --pairings "$pairings" --seed "$seed" \
    "${program[@]}"
