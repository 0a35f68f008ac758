-- The one set-up command of the database owner. Checks the server, runs every
-- set-up script in order, fills the sure bands when they need it, and ends with
-- one line per feature (status.sql). Safe to run again: each script keeps
-- what is there and replaces its functions. Run as the database owner:
--   psql -d Kavrosoftix_egyesit_Data -f install.sql
-- or kavro-admin setup, which runs this file part by part. The partners' band
-- is filled when it is empty or the ranking's version changed in this run,
-- the items' band when it is empty; to fill both anyway:
-- PGOPTIONS='-c kavro.biztos_frissites=mindig' (kavro-admin setup --refresh). A script a later feature adds goes into the list below.
--
-- Not part of it: schema.sql (makes the tables of a new database, dropping
-- their data) and indexes.sql.

\set ON_ERROR_STOP on
\ir guard.sql
SET client_min_messages = warning;

-- The server: PostgreSQL 15 or later, and the extensions the ranking needs
-- available (created by suggest.sql; btree_gist by item_ranking.sql).
DO $$
DECLARE
    hianyzik text;
BEGIN
    IF current_setting('server_version_num')::integer < 150000 THEN
        RAISE EXCEPTION 'A kiszolgáló PostgreSQL %, a beállításhoz legalább 15-ös változat kell.',
            current_setting('server_version');
    END IF;
    SELECT string_agg(b, ', ' ORDER BY b) INTO hianyzik
      FROM unnest(ARRAY['btree_gist', 'pg_trgm', 'unaccent']) AS b
     WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_available_extensions a WHERE a.name = b);
    IF hianyzik IS NOT NULL THEN
        RAISE EXCEPTION 'Hiányzik a kiszolgálóról a(z) % bővítmény. Telepítse a PostgreSQL contrib csomagját '
                        '(Debianon a postgresql-15 csomag része), majd futtassa újra a beállítást.', hianyzik;
    END IF;
END
$$;

\ir journal.sql
\ir suggest.sql
\ir decision.sql
\ir queue.sql
\ir items.sql
\ir band.sql
-- After items.sql and band.sql: the review of the items' band is made from theirs.
\ir item_ranking.sql

-- The sure bands, the partners' and the items': each filled when it is
-- empty, when asked to, and the partners' also when the ranking's version
-- changed in this run (suggest/01-upgrade.sql kept the one it began with).
-- The refresh tells its steps as it goes.
SET client_min_messages = notice;
DO $$
DECLARE
    regi integer := coalesce(nullif(current_setting('kavro.javaslat_regi_verzio', true), '')::integer, 0);
    sav record;
    ok text;
BEGIN
    FOR sav IN
        SELECT * FROM (VALUES
            (1, 'A biztos párok listája', 'A biztos párok listájának feltöltése',
             NOT EXISTS (SELECT 1 FROM public.kavro_biztos),
             CASE WHEN regi <> public.kavro_javaslat_verzio()
                  THEN format('a javaslatok %s. változata helyett most a %s. van telepítve', regi,
                              public.kavro_javaslat_verzio()) END),
            (2, 'A tételek biztos párjainak listája', 'A tételek biztos párjainak feltöltése',
             NOT EXISTS (SELECT 1 FROM public.kavro_tetel_biztos), NULL)) AS v(n, lista, feltoltes, ures, valtozott)
         ORDER BY n
    LOOP
        ok := CASE WHEN sav.ures THEN 'a lista üres'
                   WHEN sav.valtozott IS NOT NULL THEN sav.valtozott
                   WHEN current_setting('kavro.biztos_frissites', true) = 'mindig' THEN 'kérésre' END;
        IF ok IS NULL THEN
            RAISE NOTICE '% marad, ahogy volt (újratöltés: kavro-admin setup --refresh).', sav.lista;
        ELSE
            RAISE NOTICE '% (%); nagy adatbázison percekig tart.', sav.feltoltes, ok;
            IF sav.n = 1 THEN
                CALL public.kavro_biztos_frissit();
            ELSE
                CALL public.kavro_tetel_biztos_frissit();
            END IF;
        END IF;
    END LOOP;
END
$$;
SET client_min_messages = warning;

\ir status.sql
