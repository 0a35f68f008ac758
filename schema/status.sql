-- What is set up, one line per feature: "kész" (ready) or what is wrong and
-- what to do. Reads only. install.sql ends with it; it can also be run alone:
--   psql -d Kavrosoftix_egyesit_Data -f status.sql
-- The rights are those of the program's role, Kavrosoftix_egyesit_User. A
-- part's version is read through query_to_xml, so that a part not set up
-- yet is reported rather than failing the whole query.

WITH szerep AS (
    SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'Kavrosoftix_egyesit_User') AS van
), sav AS (
    -- Each sure band: its pairs and "no counterpart" rows now, and what its
    -- last refresh recorded (band/05-refreshed.sql). Empty is a fault only
    -- when no refresh left it so: never refreshed, or emptied since.
    SELECT k.fajta,
           coalesce(q.db, 0) = 0 AND coalesce(q.parok, 1) > 0 AS ures,
           q.db || ' biztos pár' || coalesce(', ' || q.nincs || ' biztosan pár nélküli', '')
           || coalesce(', frissítve ' || q.mikor, '') AS leiras
      FROM (VALUES ('partner', 'public.kavro_biztos', 'public.kavro_biztos_nincs'),
                   ('tetel', 'public.kavro_tetel_biztos', 'public.kavro_tetel_biztos_nincs')) AS k(fajta, sav, nincs)
           CROSS JOIN LATERAL (
               SELECT (pg_catalog.xpath('/row/db/text()', x.x))[1]::text::bigint AS db,
                      (pg_catalog.xpath('/row/nincs/text()', x.x))[1]::text AS nincs,
                      (pg_catalog.xpath('/row/parok/text()', x.x))[1]::text::bigint AS parok,
                      (pg_catalog.xpath('/row/mikor/text()', x.x))[1]::text AS mikor
                 FROM (SELECT CASE WHEN to_regclass(k.sav) IS NOT NULL THEN pg_catalog.query_to_xml(pg_catalog.format(
                          'SELECT (SELECT count(*) FROM %1$s) AS db, %2$s AS nincs, %3$s AS parok, '
                          'pg_catalog.to_char(coalesce(%4$s, (SELECT max(frissitve) FROM %1$s)), ''YYYY-MM-DD HH24:MI'') AS mikor',
                          k.sav,
                          CASE WHEN to_regclass(k.nincs) IS NOT NULL THEN pg_catalog.format('(SELECT count(*) FROM %s)', k.nincs)
                               ELSE 'NULL' END,
                          CASE WHEN to_regclass('public.kavro_sav_frissites') IS NOT NULL
                               THEN pg_catalog.format('(SELECT f.parok FROM public.kavro_sav_frissites f WHERE f.fajta = %L)',
                                                      k.fajta)
                               ELSE 'NULL' END,
                          CASE WHEN to_regclass('public.kavro_sav_frissites') IS NOT NULL
                               THEN pg_catalog.format('(SELECT f.frissitve FROM public.kavro_sav_frissites f WHERE f.fajta = %L)',
                                                      k.fajta)
                               ELSE 'NULL::timestamptz' END), false, true, '') END AS x) x) q
), resz AS (
    SELECT s.van, b.*,
           to_regclass('public.partner_kodok_naplo') AS naplo,
           to_regprocedure('public.kavro_javaslat_verzio()') AS javaslat_verzio,
           to_regprocedure('public.kavro_javaslatok(integer, integer, integer, name, name)') AS javaslatok,
           to_regprocedure('public.kavro_dontes_verzio()') AS dontes_verzio,
           to_regprocedure('public.kavro_nincs_par(integer, text, text, text, xid8)') AS nincs_par,
           to_regprocedure('public.kavro_munka_verzio()') AS munka_verzio,
           to_regprocedure('public.kavro_foglal(text, text, text, integer, integer, integer, integer[])') AS foglal,
           to_regprocedure('public.kavro_tetel_foglal(text, text, text, integer, integer, integer, integer[])') AS tetel_foglal,
           to_regprocedure('public.kavro_tetel_nincs_par(integer, text, text, text, xid8)') AS tetel_nincs_par,
           to_regprocedure('public.kavro_biztos_verzio()') AS biztos_verzio,
           to_regclass('public.kavro_biztos_nyitott') AS biztos_nyitott,
           to_regprocedure('public.kavro_biztos_foglal(text, text, text, integer, integer, integer)') AS biztos_foglal,
           to_regprocedure('public.kavro_tetel_javaslat_verzio()') AS tetel_verzio,
           to_regprocedure('public.kavro_tetel_javaslatok(integer, integer)') AS tetel_javaslatok,
           to_regprocedure('public.kavro_tetel_kereses(text, integer, integer)') AS tetel_kereses,
           to_regclass('public.tetel_3_meret_kulcs_idx') AS tetel_index,
           to_regprocedure('public.kavro_tetel_biztos_verzio()') AS tetel_biztos_verzio,
           to_regclass('public.kavro_tetel_biztos') AS tetel_biztos,
           -- The items' band as the review page reads, claims, rejects and
           -- takes a rejection back.
           to_regclass('public.kavro_tetel_biztos_nyitott') AS tetel_nyitott,
           to_regclass('public.kavro_tetel_nem_par') AS tetel_nem_par,
           to_regprocedure('public.kavro_tetel_biztos_foglal(text, text, text, integer, integer, integer)') AS tetel_biztos_foglal,
           to_regprocedure('public.kavro_tetel_nem_par_rogzit(integer[], integer[], text, text)') AS tetel_nem_par_rogzit,
           to_regprocedure('public.kavro_tetel_nem_par_visszavon(integer[], integer[], text, text)') AS tetel_nem_par_visszavon,
           to_regclass('public.kavro_tetel_biztos_nincs_nyitott') AS tetel_nincs_nyitott,
           to_regprocedure('public.kavro_tetel_biztos_nincs_foglal(text, text, text, integer, integer, integer)') AS tetel_nincs_foglal
      FROM szerep s,
           (SELECT bool_or(ures) FILTER (WHERE fajta = 'partner') AS bures,
                   max(leiras) FILTER (WHERE fajta = 'partner') AS bleiras,
                   bool_or(ures) FILTER (WHERE fajta = 'tetel') AS tures,
                   max(leiras) FILTER (WHERE fajta = 'tetel') AS tleiras
              FROM sav) b
), ertek AS (
    SELECT r.*,
           CASE WHEN r.javaslat_verzio IS NOT NULL THEN (pg_catalog.xpath('/row/v/text()',
                pg_catalog.query_to_xml('SELECT public.kavro_javaslat_verzio() AS v', false, true, '')))[1]::text END AS jv,
           CASE WHEN r.dontes_verzio IS NOT NULL THEN (pg_catalog.xpath('/row/v/text()',
                pg_catalog.query_to_xml('SELECT public.kavro_dontes_verzio() AS v', false, true, '')))[1]::text END AS dv,
           CASE WHEN r.munka_verzio IS NOT NULL THEN (pg_catalog.xpath('/row/v/text()',
                pg_catalog.query_to_xml('SELECT public.kavro_munka_verzio() AS v', false, true, '')))[1]::text END AS mv,
           CASE WHEN r.biztos_verzio IS NOT NULL THEN (pg_catalog.xpath('/row/v/text()',
                pg_catalog.query_to_xml('SELECT public.kavro_biztos_verzio() AS v', false, true, '')))[1]::text END AS bv,
           CASE WHEN r.tetel_verzio IS NOT NULL THEN (pg_catalog.xpath('/row/v/text()',
                pg_catalog.query_to_xml('SELECT public.kavro_tetel_javaslat_verzio() AS v', false, true, '')))[1]::text END AS tv,
           CASE WHEN r.tetel_biztos_verzio IS NOT NULL THEN (pg_catalog.xpath('/row/v/text()',
                pg_catalog.query_to_xml('SELECT public.kavro_tetel_biztos_verzio() AS v', false, true, '')))[1]::text END AS tbv,
           CASE WHEN r.van THEN coalesce(has_function_privilege('Kavrosoftix_egyesit_User', r.tetel_javaslatok, 'EXECUTE')
                                 AND has_function_privilege('Kavrosoftix_egyesit_User', r.tetel_kereses, 'EXECUTE'),
                                 false) END AS tetel_jog,
           CASE WHEN r.van THEN coalesce(has_function_privilege('Kavrosoftix_egyesit_User', r.tetel_biztos_verzio, 'EXECUTE')
                                 AND has_table_privilege('Kavrosoftix_egyesit_User', r.tetel_biztos, 'SELECT')
                                 AND has_table_privilege('Kavrosoftix_egyesit_User', r.tetel_nyitott, 'SELECT')
                                 AND has_table_privilege('Kavrosoftix_egyesit_User', r.tetel_nem_par, 'SELECT')
                                 AND has_function_privilege('Kavrosoftix_egyesit_User', r.tetel_biztos_foglal, 'EXECUTE')
                                 AND has_function_privilege('Kavrosoftix_egyesit_User', r.tetel_nem_par_rogzit, 'EXECUTE')
                                 AND has_function_privilege('Kavrosoftix_egyesit_User', r.tetel_nem_par_visszavon, 'EXECUTE')
                                 AND has_table_privilege('Kavrosoftix_egyesit_User', r.tetel_nincs_nyitott, 'SELECT')
                                 AND has_function_privilege('Kavrosoftix_egyesit_User', r.tetel_nincs_foglal, 'EXECUTE'),
                                 false) END AS tetel_biztos_jog,
           CASE WHEN r.van THEN coalesce(has_column_privilege('Kavrosoftix_egyesit_User', r.naplo, 'muvelet', 'INSERT'), false) END AS naplo_jog,
           CASE WHEN r.van THEN coalesce(has_function_privilege('Kavrosoftix_egyesit_User', r.javaslatok, 'EXECUTE'), false) END AS javaslat_jog,
           CASE WHEN r.van THEN coalesce(has_function_privilege('Kavrosoftix_egyesit_User', r.nincs_par, 'EXECUTE'), false) END AS dontes_jog,
           CASE WHEN r.van THEN coalesce(has_function_privilege('Kavrosoftix_egyesit_User', r.foglal, 'EXECUTE'), false) END AS munka_jog,
           CASE WHEN r.van THEN coalesce(has_function_privilege('Kavrosoftix_egyesit_User', r.tetel_foglal, 'EXECUTE')
                                 AND has_function_privilege('Kavrosoftix_egyesit_User', r.tetel_nincs_par, 'EXECUTE'), false) END AS tetel_munka_jog,
           CASE WHEN r.van THEN coalesce(has_table_privilege('Kavrosoftix_egyesit_User', r.biztos_nyitott, 'SELECT')
                                 AND has_function_privilege('Kavrosoftix_egyesit_User', r.biztos_foglal, 'EXECUTE'), false) END AS biztos_jog
      FROM resz r
), sor (sorrend, funkcio, rendben, allapot) AS (
    SELECT 1, 'kiszolgáló', current_setting('server_version_num')::integer >= 150000,
           'PostgreSQL ' || current_setting('server_version')
           || CASE WHEN current_setting('server_version_num')::integer < 150000 THEN ': legalább 15-ös változat kell' ELSE '' END
      FROM ertek
    UNION ALL
    SELECT 2, 'a program szerepe', van,
           CASE WHEN van THEN 'Kavrosoftix_egyesit_User'
                ELSE 'hiányzik a "Kavrosoftix_egyesit_User" szerep: hozza létre (CREATE ROLE … LOGIN PASSWORD …), '
                     'majd futtassa újra: kavro-admin setup' END
      FROM ertek
    UNION ALL
    SELECT 3, 'napló (journal.sql)', naplo IS NOT NULL AND coalesce(naplo_jog, false),
           CASE WHEN naplo IS NULL THEN 'hiányzik: futtassa le: kavro-admin setup'
                WHEN NOT van THEN 'a program szerepe nem kapott jogot (a szerep hiányzik)'
                WHEN NOT naplo_jog THEN 'a program szerepe nem írhat bele: futtassa újra: kavro-admin setup'
                ELSE 'kész' END
      FROM ertek
    UNION ALL
    SELECT 4, 'javaslatok (suggest.sql)', jv IS NOT NULL AND javaslatok IS NOT NULL AND coalesce(javaslat_jog, false),
           CASE WHEN jv IS NULL OR javaslatok IS NULL THEN 'hiányzik: futtassa le: kavro-admin setup'
                WHEN NOT van THEN 'a program szerepe nem kapott jogot (a szerep hiányzik)'
                WHEN NOT javaslat_jog THEN 'a program szerepe nem hívhatja: futtassa újra: kavro-admin setup'
                ELSE 'kész (' || jv || '. változat)' END
      FROM ertek
    UNION ALL
    SELECT 4.2, 'tételek javaslatai (item_ranking.sql)',
           tv IS NOT NULL AND tetel_javaslatok IS NOT NULL AND tetel_kereses IS NOT NULL AND tetel_index IS NOT NULL
           AND coalesce(tetel_jog, false),
           CASE WHEN tv IS NULL OR tetel_javaslatok IS NULL OR tetel_kereses IS NULL OR tetel_index IS NULL
                    THEN 'hiányzik: futtassa le: kavro-admin setup'
                WHEN NOT van THEN 'a program szerepe nem kapott jogot (a szerep hiányzik)'
                WHEN NOT tetel_jog THEN 'a program szerepe nem hívhatja: futtassa újra: kavro-admin setup'
                ELSE 'kész (' || tv || '. változat)' END
      FROM ertek
    UNION ALL
    SELECT 4.5, '„nincs párja” döntések (decision.sql)', dv IS NOT NULL AND nincs_par IS NOT NULL AND coalesce(dontes_jog, false),
           CASE WHEN dv IS NULL OR nincs_par IS NULL THEN 'hiányzik: futtassa le: kavro-admin setup'
                WHEN NOT van THEN 'a program szerepe nem kapott jogot (a szerep hiányzik)'
                WHEN NOT dontes_jog THEN 'a program szerepe nem hívhatja: futtassa újra: kavro-admin setup'
                ELSE 'kész (' || dv || '. változat)' END
      FROM ertek
    UNION ALL
    SELECT 5, 'munkasor (queue.sql)', mv IS NOT NULL AND foglal IS NOT NULL AND coalesce(munka_jog, false),
           CASE WHEN mv IS NULL OR foglal IS NULL THEN 'hiányzik: futtassa le: kavro-admin setup'
                WHEN NOT van THEN 'a program szerepe nem kapott jogot (a szerep hiányzik)'
                WHEN NOT munka_jog THEN 'a program szerepe nem hívhatja: futtassa újra: kavro-admin setup'
                ELSE 'kész (' || mv || '. változat)' END
      FROM ertek
    UNION ALL
    SELECT 5.5, 'tételek munkasora és döntései (items.sql)',
           tetel_foglal IS NOT NULL AND tetel_nincs_par IS NOT NULL AND coalesce(tetel_munka_jog, false),
           CASE WHEN tetel_foglal IS NULL OR tetel_nincs_par IS NULL THEN 'hiányzik: futtassa le: kavro-admin setup'
                WHEN NOT van THEN 'a program szerepe nem kapott jogot (a szerep hiányzik)'
                WHEN NOT tetel_munka_jog THEN 'a program szerepe nem hívhatja: futtassa újra: kavro-admin setup'
                ELSE 'kész' END
      FROM ertek
    UNION ALL
    SELECT 6, 'biztos párok (band.sql)',
           bv IS NOT NULL AND biztos_nyitott IS NOT NULL AND biztos_foglal IS NOT NULL AND coalesce(biztos_jog, false)
           AND NOT bures,
           CASE WHEN bv IS NULL OR biztos_nyitott IS NULL OR biztos_foglal IS NULL THEN 'hiányzik: futtassa le: kavro-admin setup'
                WHEN NOT van THEN 'a program szerepe nem kapott jogot (a szerep hiányzik)'
                WHEN NOT biztos_jog THEN 'a program szerepe nem olvashatja: futtassa újra: kavro-admin setup'
                WHEN bures THEN 'üres: töltse fel: kavro-admin setup --refresh'
                ELSE 'kész (' || bv || '. változat, ' || bleiras || ')' END
      FROM ertek
    UNION ALL
    -- The items' band as the review pages read, claim, reject and take a
    -- rejection back.
    SELECT 6.5, 'tételek biztos párjai (item_ranking.sql)',
           tbv IS NOT NULL AND tetel_biztos IS NOT NULL AND tetel_nyitott IS NOT NULL AND tetel_nem_par IS NOT NULL
           AND tetel_biztos_foglal IS NOT NULL AND tetel_nem_par_rogzit IS NOT NULL AND tetel_nem_par_visszavon IS NOT NULL
           AND tetel_nincs_nyitott IS NOT NULL AND tetel_nincs_foglal IS NOT NULL
           AND coalesce(tetel_biztos_jog, false) AND NOT tures,
           CASE WHEN tbv IS NULL OR tetel_biztos IS NULL OR tetel_nyitott IS NULL OR tetel_nem_par IS NULL
                     OR tetel_biztos_foglal IS NULL OR tetel_nem_par_rogzit IS NULL OR tetel_nem_par_visszavon IS NULL
                     OR tetel_nincs_nyitott IS NULL OR tetel_nincs_foglal IS NULL
                    THEN 'hiányzik: futtassa le: kavro-admin setup'
                WHEN NOT van THEN 'a program szerepe nem kapott jogot (a szerep hiányzik)'
                WHEN NOT tetel_biztos_jog THEN 'a program szerepe nem hívhatja: futtassa újra: kavro-admin setup'
                WHEN tures THEN 'üres: töltse fel: kavro-admin setup --refresh'
                ELSE 'kész (' || tbv || '. változat, ' || tleiras || ')' END
      FROM ertek
)
SELECT funkcio AS "funkció", CASE WHEN rendben THEN 'kész' ELSE 'HIBA' END AS "rendben", allapot AS "állapot"
  FROM sor
 ORDER BY sorrend;
