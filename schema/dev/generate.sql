-- Fills the six tables with a large, reproducible data set for benchmarks.
--
--   psql -X -v n=1000000 -v seed=1 -f schema/dev/generate.sql
--
-- n:    partners and items per side (default 100000)
-- seed: any integer; the same n and seed give the same data (default 1)
--
-- Run it as the owner of the tables (it truncates them and drops/creates
-- indexes), on a throwaway cluster the superuser over the socket directory:
--   psql -X -h "$KAVRO_PGSOCK" -U postgres -d Kavrosoftix_egyesit_Data -v n=... -f schema/dev/generate.sql
--
-- Replaces the contents of all six tables.  Secondary indexes of indexes.sql
-- that exist when the script starts are dropped during the load and rebuilt
-- at the end (much faster than maintaining them row by row); if they did not
-- exist, they are not created either.
--
-- Shape of the data (codes 1..n on both sides, plus the kod 0 placeholder):
--   * billing partner b with b % 3 = 0 is paired with logistics partner
--     n + 1 - b, whose name is a copy (about one in ten in capitals);
--     every 1000th such pair row is stored twice
--   * billing b % 10 = 1 has a half row (other code NULL or 0), logistics
--     j % 10 = 2 likewise; these may overlap with complete pairs
--   * a few rows naming no partner at all (0/0, NULL/NULL, NULL/0)
--   * items pair the same way (kod_3 % 3 = 0 with kod_4 n + 1 - kod_3);
--     kod_3 % 10 = 1 of the unpaired ones get a row with kod_4 NULL
-- Names are built from Hungarian word lists and cover á é í ó ö ő ú ü ű in
-- both cases; a few contain ', % or _.
--
-- Word choice uses hashint8extended() of the code, so a name depends only on
-- (code, side, seed) and not on the order in which rows are produced.

\set ON_ERROR_STOP on
\ir ../guard.sql
\if :{?n}
\else
\set n 100000
\endif
\if :{?seed}
\else
\set seed 1
\endif

SET client_encoding = 'UTF8';
SET client_min_messages = warning;
SET maintenance_work_mem = '256MB';
SET synchronous_commit = off;

SELECT (:n)::int >= 1 AS n_ok, (:seed)::bigint AS seed_ok \gset
\if :n_ok
\else
DO $$ BEGIN RAISE EXCEPTION 'generate.sql: n must be at least 1'; END $$;
\endif

SELECT count(*) = 8 AS had_indexes
  FROM pg_indexes
 WHERE schemaname = current_schema()
   AND indexname IN ('partner_kodok_kod_3_idx', 'partner_kodok_kod_4_idx',
                     'tetel_kodok_kod_3_idx', 'tetel_kodok_kod_4_idx',
                     'partner_3_upper_nev_idx', 'partner_4_upper_nev_idx',
                     'tetel_3_nev_idx', 'tetel_4_nev_idx') \gset

BEGIN;

-- Non-negative 63-bit hash of (code, salt).
CREATE FUNCTION pg_temp.h(i bigint, salt bigint) RETURNS bigint
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    AS $$ SELECT hashint8extended(i, salt) & 9223372036854775807 $$;

-- Company names for codes 1..p_n.  p_salt selects side and seed.  With
-- p_copy_salt given, code i with (p_n + 1 - i) % 3 = 0 gets instead the name
-- that salt p_copy_salt gives code p_n + 1 - i (the partner it is paired
-- with), one in ten of those in capitals.
-- These are SQL set-returning functions so that the planner inlines them.
CREATE FUNCTION pg_temp.partner_names(p_n bigint, p_salt bigint, p_copy_salt bigint)
    RETURNS TABLE (kod integer, nev text)
    LANGUAGE sql IMMUTABLE
    AS $$
SELECT i::integer,
       CASE WHEN copied AND pg_temp.h(i, p_salt + 50) % 10 = 0 THEN upper(nm) ELSE nm END
  FROM (SELECT i, copied,
               CASE WHEN pg_temp.h(si, ss + 9) % 100 < 3 THEN upper(raw) ELSE raw END AS nm
          FROM (SELECT i, copied, si, ss,
                       CASE
                           WHEN pat < 35 THEN place || ' ' || trade || ' ' || form
                           WHEN pat < 55 THEN place || ' ' || trade || ' ' || noun || ' ' || form
                           WHEN pat < 75 THEN place || ' ' || trade || ' és ' || trade2 || ' '
                                              || noun || ' ' || form
                           WHEN pat < 90 THEN surname || ' és Társa ' || form
                           ELSE surname || ' ' || trade || ' ' || form
                       END AS raw
                  FROM (SELECT i, copied, si, ss,
                               pg_temp.h(si, ss + 1) % 100 AS pat,
                               wl.places  [1 + pg_temp.h(si, ss + 2) % cardinality(wl.places)]   AS place,
                               wl.trades  [1 + pg_temp.h(si, ss + 3) % cardinality(wl.trades)]   AS trade,
                               wl.trades2 [1 + pg_temp.h(si, ss + 4) % cardinality(wl.trades2)]  AS trade2,
                               wl.nouns   [1 + pg_temp.h(si, ss + 5) % cardinality(wl.nouns)]    AS noun,
                               wl.surnames[1 + pg_temp.h(si, ss + 6) % cardinality(wl.surnames)] AS surname,
                               wl.forms   [1 + pg_temp.h(si, ss + 7) % cardinality(wl.forms)]    AS form
                          FROM (SELECT i, copied,
                                       CASE WHEN copied THEN p_n + 1 - i ELSE i END AS si,
                                       CASE WHEN copied THEN p_copy_salt ELSE p_salt END AS ss
                                  FROM (SELECT i, p_copy_salt IS NOT NULL AND (p_n + 1 - i) % 3 = 0 AS copied
                                          FROM generate_series(1, p_n) AS g(i)) a
                               ) b
                         CROSS JOIN (SELECT
               ARRAY['Árvízi','Budai','Pesti','Győri','Pécsi','Szegedi','Debreceni',
                     'Miskolci','Egri','Soproni','Kőszegi','Tihanyi','Zalai','Ózdi',
                     'Ürömi','Őrségi','Újpesti','Érdi','Ócsai','Fűzfői','Ásotthalmi',
                     'Ikervári','Ölbői','Üllői','Űrhegyi','Hévízi','Gödöllői','Siófoki',
                     'Várpalotai','Nyírbátori','Békéscsabai','Kiskőrösi'] AS places,
               ARRAY['Tükörfúrógép','Gépgyártó','Sütőipari','Építőipari','Fuvarozó',
                     'Kereskedelmi','Szőlőtermesztő','Üveggyártó','Öntödei','Bútorgyártó',
                     'Hűtőtechnikai','Élelmiszer','Ékszerész','Ügyviteli','Útépítő',
                     'Óragyártó','Írószer','Ásványvíz','Űrtechnikai','Fűtéstechnikai',
                     'Nyomdaipari','Vegyipari','Textilipari','Mezőgazdasági','Gyümölcsfeldolgozó',
                     'Számítástechnikai','Villamossági','Kertépítő','Csomagküldő','Húsipari',
                     'Kávépörkölő','Tejfeldolgozó','Festékgyártó','Fémmegmunkáló','Zöldséges',
                     'Ültetvényes','Épületgépész','Őrző-védő','100% Bio','Kis_Bolt'] AS trades,
               ARRAY['Kereskedelmi','Szolgáltató','Gyártó','Fuvarozó','Tanácsadó',
                     'Forgalmazó','Ügynöki','Építő','Javító','Bérbeadó','Oktató','Őrző'] AS trades2,
               ARRAY['Szolgáltató','Ügynökség','Műhely','Üzem','Társaság','Központ',
                     'Áruház','Raktár','Iroda','Gyár','Manufaktúra','Szövetkezet',
                     'Kereskedőház','Öntöde','Étterem','Ügyfélszolgálat'] AS nouns,
               ARRAY['Kovács','Szabó','Tóth','Nagy','Horváth','Kiss','Varga','Molnár',
                     'Németh','Farkas','Balogh','Papp','Takács','Juhász','Lakatos',
                     'Mészáros','Oláh','Simon','Rácz','Fekete','Szűcs','Bíró','Fülöp',
                     'Vörös','Ökrös','Ürögdi','Őri','Érsek','Ónodi','Úri','Ábrahám',
                     'Íjgyártó','Ördög','Győrffy','Kő','O''Brien'] AS surnames,
               ARRAY['Kft.','Kft.','Kft.','Zrt.','Bt.','Bt.','Kkt.','Nyrt.'] AS forms
                                    ) wl
                        OFFSET 0) w
               ) x
       ) y
$$;

-- Item names for codes 1..p_n, paired the same way as partner_names (copies
-- keep the name exactly).  About one in twenty starts with a lower-case letter.
CREATE FUNCTION pg_temp.item_names(p_n bigint, p_salt bigint, p_copy_salt bigint)
    RETURNS TABLE (kod integer, nev text)
    LANGUAGE sql IMMUTABLE
    AS $$
SELECT i::integer,
       CASE WHEN pg_temp.h(si, ss + 9) % 100 < 5 THEN lower(left(raw, 1)) || substr(raw, 2)
            ELSE raw END
  FROM (SELECT i, si, ss,
               wl.nouns[1 + pg_temp.h(si, ss + 1) % cardinality(wl.nouns)] || ' ' ||
               wl.attrs[1 + pg_temp.h(si, ss + 2) % cardinality(wl.attrs)] || ' ' ||
               (1 + pg_temp.h(si, ss + 3) % 250)::text || ' ' ||
               wl.units[1 + pg_temp.h(si, ss + 4) % cardinality(wl.units)] AS raw
          FROM (SELECT i,
                       CASE WHEN copied THEN p_n + 1 - i ELSE i END AS si,
                       CASE WHEN copied THEN p_copy_salt ELSE p_salt END AS ss
                  FROM (SELECT i, p_copy_salt IS NOT NULL AND (p_n + 1 - i) % 3 = 0 AS copied
                          FROM generate_series(1, p_n) AS g(i)) a
               ) b
         CROSS JOIN (SELECT
               ARRAY['Csavar','Anyacsavar','Alátét','Tömítőgyűrű','Ragasztó','Fúrószár',
                     'Csiszolópapír','Festék','Kábelkötegelő','Szigetelőszalag','Hőlégfúvó',
                     'Öntözőcső','Ütvefúró','Őrlőtárcsa','Úszókapcsoló','Élvédő profil',
                     'Írószer','Ólomakkumulátor','Űrmérték','Ásványgyapot','Ékszíj',
                     'Ívhegesztő elektróda','Üvegszövet','Zsírzópumpa','Gumikesztyű',
                     'Tűzoltó készülék','Csőkulcs','Raklap','Fólia','Lánc','Kötél',
                     'Szeg','Tipli','Zsanér','Kilincs','Lakat','Csempe','Járólap',
                     'Vízcső','Gázcső'] AS nouns,
               ARRAY['horganyzott','rozsdamentes','műanyag','réz','acél','fehér','fekete',
                     'zöld','kék','sárga','hőálló','vízálló','ütésálló','erősített',
                     'különleges','öntött','őrölt','ívelt','ékes','újrahasznosított',
                     '100%-os','ipari_kivitel'] AS attrs,
               ARRAY['mm','cm','m','l','kg','db','W','V','g','ml'] AS units
                    ) wl
        OFFSET 0) x
$$;

\if :had_indexes
\ir drop_indexes.sql
\endif

TRUNCATE partner_3, partner_4, partner_kodok, tetel_3, tetel_4, tetel_kodok;

-- The set-up's deferred triggers on these tables (queue.sql's and items.sql's
-- lease give-back on a stored pair) are off during the load: their queued
-- events would stop the index builds below ("pending trigger events") and
-- would look up every new pair once more at COMMIT; the leases they give back
-- belong to the data being replaced. The progress counters' statement
-- triggers stay on. ALTER TABLE ... ENABLE below, in the same transaction.
SELECT coalesce(string_agg(format('ALTER TABLE %s DISABLE TRIGGER %I', t.tgrelid::regclass, t.tgname),
                           '; ' ORDER BY t.tgrelid, t.tgname), '') AS deferred_off,
       coalesce(string_agg(format('ALTER TABLE %s ENABLE TRIGGER %I', t.tgrelid::regclass, t.tgname),
                           '; ' ORDER BY t.tgrelid, t.tgname), '') AS deferred_on
  FROM pg_trigger t
 WHERE t.tgrelid IN ('partner_3'::regclass, 'partner_4'::regclass, 'partner_kodok'::regclass,
                     'tetel_3'::regclass, 'tetel_4'::regclass, 'tetel_kodok'::regclass)
   AND NOT t.tgisinternal AND t.tginitdeferred AND t.tgenabled <> 'D' \gset
:deferred_off;

-- salts: billing partners / logistics partners / billing items / logistics items
SELECT (:seed)::bigint * 1000 + 300 AS s_p3, (:seed)::bigint * 1000 + 400 AS s_p4,
       (:seed)::bigint * 1000 + 500 AS s_t3, (:seed)::bigint * 1000 + 600 AS s_t4 \gset

INSERT INTO partner_3 (kod, nev) VALUES (0, '- nincs partner -');
INSERT INTO partner_4 (kod, nev) VALUES (0, '- nincs partner -');

INSERT INTO partner_3 (kod, nev)
SELECT kod, nev FROM pg_temp.partner_names(:n, :s_p3, NULL);

-- Logistics partners paired with a billing partner carry its name.
INSERT INTO partner_4 (kod, nev)
SELECT kod, nev FROM pg_temp.partner_names(:n, :s_p4, :s_p3);

-- Complete pairs, every 1000th twice.
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4)
SELECT p3.kod, p3.nev, p4.kod, p4.nev
  FROM partner_3 p3
  JOIN partner_4 p4 ON p4.kod = :n + 1 - p3.kod
  CROSS JOIN LATERAL generate_series(1, CASE WHEN p3.kod % 3000 = 0 THEN 2 ELSE 1 END) AS d
 WHERE p3.kod > 0 AND p3.kod % 3 = 0
 ORDER BY p3.kod;

-- Half rows on the billing side: the other code NULL or 0.
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4)
SELECT kod, nev,
       CASE WHEN kod % 20 = 1 THEN NULL ELSE 0 END,
       CASE WHEN kod % 20 = 1 THEN NULL ELSE '' END
  FROM partner_3
 WHERE kod % 10 = 1
 ORDER BY kod;

-- Half rows on the logistics side.
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4)
SELECT CASE WHEN kod % 20 = 2 THEN NULL ELSE 0 END,
       CASE WHEN kod % 20 = 2 THEN NULL ELSE '' END,
       kod, nev
  FROM partner_4
 WHERE kod % 10 = 2
 ORDER BY kod;

-- Rows naming no partner.
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4)
SELECT v.k3, v.n3, v.k4, v.n4
  FROM generate_series(1, greatest(1, :n / 100000)) AS g(i)
 CROSS JOIN (VALUES (0, '', 0, ''),
                    (NULL, NULL, NULL, NULL),
                    (NULL, NULL, 0, '')) AS v(k3, n3, k4, n4);

INSERT INTO tetel_3 (kod, lang_0000040e)
SELECT kod, nev FROM pg_temp.item_names(:n, :s_t3, NULL);

INSERT INTO tetel_4 (kod, lang_0000040e)
SELECT kod, nev FROM pg_temp.item_names(:n, :s_t4, :s_t3);

INSERT INTO tetel_kodok (kod_3, nev_3, kod_4, nev_4)
SELECT t3.kod, t3.lang_0000040e, t4.kod, t4.lang_0000040e
  FROM tetel_3 t3
  JOIN tetel_4 t4 ON t4.kod = :n + 1 - t3.kod
 WHERE t3.kod % 3 = 0
 ORDER BY t3.kod;

INSERT INTO tetel_kodok (kod_3, nev_3, kod_4, nev_4)
SELECT kod, lang_0000040e, NULL, NULL
  FROM tetel_3
 WHERE kod % 10 = 1 AND kod % 3 <> 0
 ORDER BY kod;

\if :had_indexes
\ir ../indexes.sql
\endif

:deferred_on;

COMMIT;

ANALYZE partner_3, partner_4, partner_kodok, tetel_3, tetel_4, tetel_kodok;
