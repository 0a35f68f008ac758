#!/usr/bin/env bash
# Speed of the item ranking at scale.
#
#   scripts/item-bench.sh [ITEMS] [--refresh] [--build-dir DIR]
#
# Generates a labelled item set (kavro_suggest gen --items) and widens both
# sides to ITEMS items each (default 200000) by giving copies of the names a
# product line word of their own (made of syllables, as "Korami"), so that
# every name keeps its near-twins. Then, in a throwaway cluster: the set-up
# of schema/item_ranking.sql timed (it builds the indexes) and their sizes
# (index_mb the billing keys', claims_index_mb the logistics items' claims),
# the top 5 of kavro_tetel_javaslatok for 300 random logistics items (median,
# p95, p99, max ms), the same for the plain trigram baseline beside it, and
# with --refresh the items' sure band refresh (refresh_s).
# Last, the operator's search (search_*: median, p99, max ms, hits).
set -euo pipefail

. "$(dirname "$0")/common.sh"
items=200000 build_dir=build refresh=0
parse_options item-bench --refresh:refresh=1 --build-dir=build_dir NUMBER=items -- "$@"

cd "$(dirname "$0")/.."
. scripts/suggest-load.sh
build_target "$build_dir" kavro_suggest

throwaway_cluster item-bench $(( 57200 + $$ % 200 )) >&2
"$build_dir/bench/kavro_suggest" gen "$work/set" --items --families 4000 --seed 11 >&2
psql_super -d postgres -c "CREATE DATABASE item_bench TEMPLATE kavro_template"
load_item_set item_bench "$work/set" >&2
for side in 3 4; do
    psql_super -d item_bench -c "
        INSERT INTO tetel_$side (kod, lang_0000040e)
        SELECT 2000000 + row_number() OVER (), regexp_replace(b.lang_0000040e, '^(\\S+)', '\\1 ' || w.szo)
          FROM (SELECT t.*, g FROM tetel_$side t, generate_series(1, $items / (SELECT count(*) FROM tetel_$side) + 1) g) b
               CROSS JOIN LATERAL (SELECT initcap(string_agg((ARRAY['ka','ro','mi','te','lo','va','ne','si','bo','ru',
                                                                    'de','fa','gi','ho','ju','ke','ma','no','pe','zi'])
                                                             [1 + get_byte(decode(md5(b.kod || '-' || b.g), 'hex'), i) % 20], ''))
                                     AS szo
                                     FROM generate_series(0, 2) i) w
         LIMIT $items - (SELECT count(*) FROM tetel_$side)"
done
psql_super -d item_bench -c "ANALYZE tetel_3; ANALYZE tetel_4"
echo "items_3 $(psql_super -d item_bench -At -c 'SELECT count(*) FROM tetel_3')"
echo "items_4 $(psql_super -d item_bench -At -c 'SELECT count(*) FROM tetel_4')"
psql_super -d item_bench -f schema/suggest.sql >&2
start=$(date +%s.%N)
psql_super -d item_bench -f schema/item_ranking.sql >&2
printf 'setup_s %.1f\n' "$(echo "$(date +%s.%N) - $start" | bc)"
psql_super -d item_bench -At -c "SELECT 'index_mb ' || round(pg_relation_size('tetel_3_meret_kulcs_idx') / 1048576.0, 1)"
psql_super -d item_bench -At -c "SELECT 'claims_index_mb ' || round(pg_relation_size('tetel_4_torzs_idx') / 1048576.0, 1)"
"$build_dir/bench/kavro_suggest" time --items --db item_bench --reps 300
psql_super -d item_bench -At -c "SELECT 'table_mb ' || round(pg_total_relation_size('tetel_3') / 1048576.0, 1)"
# The baseline: trigram similarity of the lower-cased, accent-folded names,
# its own GiST index, the same 300 items.
psql_super -d item_bench -c "CREATE TABLE alap_t3 AS SELECT kod, lower(public.unaccent(lang_0000040e)) AS nev FROM tetel_3;
                             CREATE INDEX ON alap_t3 USING gist (nev public.gist_trgm_ops); ANALYZE alap_t3"
psql_super -d item_bench -At -c "
    SELECT 'baseline_index_mb ' || round(pg_relation_size(i.indexrelid) / 1048576.0, 1)
      FROM pg_index i WHERE i.indrelid = 'alap_t3'::regclass"
psql_super -d item_bench -At -c "
    DO \$\$
    DECLARE t timestamptz; ms double precision[] := '{}'; k integer;
    BEGIN
        FOR k IN SELECT kod FROM tetel_4 ORDER BY md5(kod::text) LIMIT 300 LOOP
            t := clock_timestamp();
            PERFORM b.kod FROM (SELECT lower(public.unaccent(lang_0000040e)) AS nev FROM tetel_4 WHERE kod = k) q
                    CROSS JOIN LATERAL (SELECT kod FROM alap_t3 ORDER BY nev OPERATOR(public.<->) q.nev LIMIT 5) b;
            ms := ms || extract(epoch FROM clock_timestamp() - t) * 1000;
        END LOOP;
        RAISE NOTICE 'baseline_median_ms %', round((SELECT percentile_cont(0.5) WITHIN GROUP (ORDER BY x) FROM unnest(ms) x)::numeric, 1);
        RAISE NOTICE 'baseline_p99_ms %', round((SELECT percentile_cont(0.99) WITHIN GROUP (ORDER BY x) FROM unnest(ms) x)::numeric, 1);
        RAISE NOTICE 'baseline_max_ms %', round((SELECT max(x) FROM unnest(ms) x)::numeric, 1);
    END
    \$\$" 2>&1 | sed 's/^NOTICE: *//'
if (( refresh )); then
    start=$(date +%s.%N)
    psql_super -d item_bench -c "CALL kavro_tetel_biztos_frissit()" >&2
    printf 'refresh_s %.1f\n' "$(echo "$(date +%s.%N) - $start" | bc)"
    echo "band_rows $(psql_super -d item_bench -At -c 'SELECT count(*) FROM kavro_tetel_biztos')"
fi
# The operator's search (kavro_tetel_kereses) for 300 random logistics items,
# each with a text made from its own name, the hits scored against it.
psql_super -d item_bench -At -c "
    DO \$\$
    DECLARE t timestamptz; ms double precision[]; k integer; txt text; n integer; hits bigint; fajta text;
    BEGIN
        FOREACH fajta IN ARRAY ARRAY['two_words', 'word_quantity', 'code', 'name'] LOOP
            ms := '{}'; hits := 0;
            FOR k, txt IN SELECT t.kod, CASE fajta
                              WHEN 'two_words' THEN split_part(t.lang_0000040e, ' ', 1) || ' ' || split_part(t.lang_0000040e, ' ', 2)
                              WHEN 'word_quantity' THEN split_part(t.lang_0000040e, ' ', 1) || ' '
                                   || coalesce(substring(t.lang_0000040e FROM '[0-9][0-9,.x]* ?[a-zA-Z]*\$'), '')
                              WHEN 'code' THEN (SELECT min(x.kod) FROM tetel_3 x WHERE x.kod >= t.kod)::text
                              ELSE t.lang_0000040e END
                            FROM tetel_4 t ORDER BY md5(t.kod::text) LIMIT 300 LOOP
                t := clock_timestamp();
                SELECT count(*) INTO n FROM public.kavro_tetel_kereses(txt, k, 50);
                ms := ms || extract(epoch FROM clock_timestamp() - t) * 1000;
                hits := hits + n;
            END LOOP;
            RAISE NOTICE 'search_%_median_ms % p99 % max %, hits %', fajta,
                round((SELECT percentile_cont(0.5) WITHIN GROUP (ORDER BY x) FROM unnest(ms) x)::numeric, 1),
                round((SELECT percentile_cont(0.99) WITHIN GROUP (ORDER BY x) FROM unnest(ms) x)::numeric, 1),
                round((SELECT max(x) FROM unnest(ms) x)::numeric, 1), round(hits / 300.0, 1);
        END LOOP;
    END
    \$\$" 2>&1 | sed 's/^NOTICE: *//'
