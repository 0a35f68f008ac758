#!/usr/bin/env bash
# Precision and coverage of the sure band on a labelled set.
#
#   scripts/band-eval.sh DIR [--wrong] [--no-tax] [--build-dir DIR]
#
# DIR as for scripts/suggest-eval.sh: partner_3.csv, partner_4.csv (kod;nev),
# pairs.csv (kod_3;kod_4, the true pairs not stored yet) and, when there,
# stored.csv (pairs already in partner_kodok). A logistics partner missing
# from pairs.csv has no true counterpart: a band pair offered for it is wrong.
# Loads the set into a throwaway cluster, runs schema/suggest.sql and
# schema/band.sql, refreshes the band and prints
#   band_offered N, band_right N, band_wrong N,
#   band_precision X (right / offered), band_coverage X (right / true pairs),
# and of the "no counterpart" band (kavro_biztos_nincs)
#   none_offered N, none_right N (offered partners missing from pairs.csv),
#   none_wrong N, none_precision X (right / offered),
#   none_coverage X (right / unpaired logistics partners missing from pairs.csv)
# and refresh_s, the refresh's time. A set with tax numbers (kavro_suggest gen
# --tax) is refreshed with its adoszam columns named as the owner names them
# (kavro.adoszam_3, kavro.adoszam_4); --no-tax leaves them unnamed.
# --wrong also lists the wrong pairs with their names and scores.
#
#   build/bench/kavro_suggest gen /tmp/band-set --partners 20000 --pairs 8000 --seed 1
#   scripts/band-eval.sh /tmp/band-set
#
# A DIR with tetel_3.csv and tetel_4.csv (kod;nev) is an item set (kavro_suggest
# gen --items): the items' band of schema/item_ranking.sql is refreshed
# (kavro_tetel_biztos_frissit) and judged the same way, with band_near_twins N
# (wrong pairs that offer a near-twin of the true item: its words, another
# quantity), the none_* figures of the items' "no counterpart" band
# (kavro_tetel_biztos_nincs) with none_near_twins N (offered items whose
# product is there in another size: the same words, another quantity) and
# refresh_s.
set -euo pipefail

. "$(dirname "$0")/common.sh"
need_argument 4 "$@"
set_dir=$(cd "$1" && pwd)
shift
build_dir=build wrong=0 no_tax=0
parse_options band-eval --wrong:wrong=1 --no-tax:no_tax=1 --build-dir=build_dir -- "$@"
labelled_set band-eval "$set_dir"

cd "$(dirname "$0")/.."
. scripts/suggest-load.sh

throwaway_cluster band-eval $(( 56600 + $$ % 200 )) >&2
psql_super -d postgres -c "CREATE DATABASE band_eval TEMPLATE kavro_template"
if (( items )); then
    load_item_set band_eval "$set_dir" >&2
    psql_super -d band_eval -f schema/suggest.sql -f schema/item_ranking.sql >&2
    start=$(date +%s.%N)
    psql_super -d band_eval -c "CALL kavro_tetel_biztos_frissit()" >&2
    echo "refresh_s $(echo "$(date +%s.%N) - $start" | bc | xargs printf '%.1f')"
    psql_super -d band_eval -At \
        -c "CREATE TEMP TABLE igaz (kod_3 integer, kod_4 integer)" \
        -c "\\copy igaz FROM '$set_dir/pairs.csv' WITH (FORMAT csv, HEADER true, DELIMITER ';')" \
        -c "CREATE TEMP TABLE rossz AS
              SELECT b.*, i.kod_3 AS igaz_3 FROM kavro_tetel_biztos b LEFT JOIN igaz i ON i.kod_4 = b.kod_4
               WHERE i.kod_3 IS DISTINCT FROM b.kod_3" \
        -c "SELECT format(E'band_offered %s\\nband_right %s\\nband_wrong %s\\nband_precision %s\\nband_coverage %s\\nband_near_twins %s',
                          o, o - w, w, CASE WHEN o = 0 THEN 'n/a' ELSE round((o - w)::numeric / o, 4)::text END,
                          CASE WHEN t = 0 THEN 'n/a' ELSE round((o - w)::numeric / t, 4)::text END, nt)
              FROM (SELECT (SELECT count(*) FROM kavro_tetel_biztos) AS o, (SELECT count(*) FROM rossz) AS w,
                           (SELECT count(*) FROM igaz) AS t,
                           (SELECT count(*) FROM rossz r JOIN tetel_3 a ON a.kod = r.kod_3 JOIN tetel_3 c ON c.kod = r.igaz_3
                             WHERE public.kavro_mag_szopont(public.kavro_tetel_szavak(a.lang_0000040e),
                                                            public.kavro_tetel_szavak(c.lang_0000040e)) >= 0.9
                               AND public.kavro_tetel_mennyisegek(a.lang_0000040e)
                                   <> public.kavro_tetel_mennyisegek(c.lang_0000040e)) AS nt) x" \
        -c "SELECT 'wrong', r.nev_4, r.nev_3, r.pont, r.masodik, (SELECT lang_0000040e FROM tetel_3 WHERE kod = r.igaz_3)
              FROM rossz r WHERE $wrong = 1 ORDER BY r.pont DESC"
    psql_super -d band_eval -At -F ' | ' \
        -c "CREATE TEMP TABLE igaz (kod_3 integer, kod_4 integer)" \
        -c "\\copy igaz FROM '$set_dir/pairs.csv' WITH (FORMAT csv, HEADER true, DELIMITER ';')" \
        -c "CREATE TEMP TABLE tavol AS SELECT * FROM kavro_tetel_biztos_nincs" \
        -c "SELECT format(E'none_offered %s\\nnone_right %s\\nnone_wrong %s\\nnone_precision %s\\nnone_coverage %s\\nnone_near_twins %s',
                          o, r, o - r, CASE WHEN o = 0 THEN 'n/a' ELSE round(r::numeric / o, 4)::text END,
                          CASE WHEN t = 0 THEN 'n/a' ELSE round(r::numeric / t, 4)::text END, nt)
              FROM (SELECT (SELECT count(*) FROM tavol) AS o,
                           (SELECT count(*) FROM tavol f
                             WHERE EXISTS (SELECT 1 FROM kavro_tetel_javaslatok(f.kod_4, 25) c
                                            WHERE c.mennyiseg = 0
                                              AND kavro_tetel_szavak_egyeznek(kavro_tetel_szavak(f.nev_4), kavro_tetel_szavak(c.nev)))) AS nt,
                           (SELECT count(*) FROM tavol f WHERE NOT EXISTS (SELECT 1 FROM igaz i WHERE i.kod_4 = f.kod_4)) AS r,
                           (SELECT count(*) FROM tetel_4 t
                             WHERE btrim(t.lang_0000040e) <> '' AND NOT EXISTS (SELECT 1 FROM igaz i WHERE i.kod_4 = t.kod)
                               AND NOT EXISTS (SELECT 1 FROM tetel_kodok k WHERE k.kod_4 = t.kod AND coalesce(k.kod_3, 0) <> 0)) AS t) x" \
        -c "SELECT 'wrong_none', f.nev_4, (SELECT lang_0000040e FROM tetel_3 WHERE kod = i.kod_3)
              FROM tavol f JOIN igaz i ON i.kod_4 = f.kod_4 WHERE $wrong = 1"
    exit
fi
load_labelled_set band_eval "$set_dir" >&2
for script in suggest.sql journal.sql decision.sql queue.sql band.sql; do
    psql_super -d band_eval -f "schema/$script" >&2
done
refresh_options=
(( no_tax )) || refresh_options=$(tax_refresh_options "$set_dir")
start=$(date +%s.%N)
PGOPTIONS="$refresh_options" psql_super -d band_eval -c "CALL kavro_biztos_frissit()" >&2
echo "refresh_s $(echo "$(date +%s.%N) - $start" | bc | xargs printf '%.1f')"

psql_super -d band_eval -At \
    -c "CREATE TEMP TABLE igaz (kod_3 integer, kod_4 integer)" \
    -c "\\copy igaz FROM '$set_dir/pairs.csv' WITH (FORMAT csv, HEADER true, DELIMITER ';')" \
    -c "SELECT format(E'band_offered %s\\nband_right %s\\nband_wrong %s\\nband_precision %s\\nband_coverage %s',
                      o, r, o - r, CASE WHEN o = 0 THEN 'n/a' ELSE round(r::numeric / o, 4)::text END,
                      CASE WHEN t = 0 THEN 'n/a' ELSE round(r::numeric / t, 4)::text END)
          FROM (SELECT (SELECT count(*) FROM kavro_biztos) AS o,
                       (SELECT count(*) FROM kavro_biztos b JOIN igaz i
                            ON i.kod_3 = b.partner_kod_3 AND i.kod_4 = b.partner_kod_4) AS r,
                       (SELECT count(*) FROM igaz) AS t) x" \
    -c "SELECT format(E'none_offered %s\\nnone_right %s\\nnone_wrong %s\\nnone_precision %s\\nnone_coverage %s',
                      o, r, o - r, CASE WHEN o = 0 THEN 'n/a' ELSE round(r::numeric / o, 4)::text END,
                      CASE WHEN t = 0 THEN 'n/a' ELSE round(r::numeric / t, 4)::text END)
          FROM (SELECT (SELECT count(*) FROM kavro_biztos_nincs) AS o,
                       (SELECT count(*) FROM kavro_biztos_nincs b
                         WHERE NOT EXISTS (SELECT 1 FROM igaz i WHERE i.kod_4 = b.partner_kod_4)) AS r,
                       (SELECT count(*) FROM partner_4 p
                         WHERE p.kod <> 0 AND NOT EXISTS (SELECT 1 FROM igaz i WHERE i.kod_4 = p.kod)
                           AND NOT EXISTS (SELECT 1 FROM partner_kodok k WHERE k.partner_kod_4 = p.kod)) AS t) x"
if (( wrong )); then
    psql_super -d band_eval -At -F ' | ' \
        -c "CREATE TEMP TABLE igaz (kod_3 integer, kod_4 integer)" \
        -c "\\copy igaz FROM '$set_dir/pairs.csv' WITH (FORMAT csv, HEADER true, DELIMITER ';')" \
        -c "SELECT 'wrong', b.nev_4, b.nev_3, b.pont, b.masodik,
                   (SELECT p3.nev FROM igaz i JOIN partner_3 p3 ON p3.kod = i.kod_3 WHERE i.kod_4 = b.partner_kod_4)
              FROM kavro_biztos b
             WHERE NOT EXISTS (SELECT 1 FROM igaz i WHERE i.kod_3 = b.partner_kod_3 AND i.kod_4 = b.partner_kod_4)
             ORDER BY b.pont DESC" \
        -c "SELECT 'wrong_none', b.nev_4, b.pont, p3.nev
              FROM kavro_biztos_nincs b JOIN igaz i ON i.kod_4 = b.partner_kod_4 JOIN partner_3 p3 ON p3.kod = i.kod_3
             ORDER BY b.pont DESC"
fi
