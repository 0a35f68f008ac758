-- The one set-up command of the database owner. Checks the server, runs every
-- set-up script in order, fills the sure bands when they need it, and ends with
-- one line per feature (status.sql). Safe to run again: each script keeps
-- what is there and replaces its functions. Run as the database owner:
--   psql -d Kavrosoftix_egyesit_Data -f install.sql
-- or kavro-admin setup, which runs this file part by part. Each sure band is
-- filled when it was never refreshed or its ranking's version changed since
-- (a refresh that found nothing counts: its band stays empty); to fill both anyway:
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

-- The sure bands, the partners' and the items': each filled when no refresh
-- is recorded for it (band/05-refreshed.sql), when it was emptied since its
-- refresh found pairs, when its ranking's version is not the one it was
-- filled with, and when asked to. A band that its refresh left empty found
-- nothing and stays so. The refresh tells its steps as it goes.
SET client_min_messages = notice;
DO $$
DECLARE
    sav record;
    ok text;
BEGIN
    FOR sav IN
        SELECT v.*, f.fajta IS NOT NULL AS volt, f.parok, f.javaslat_verzio
          FROM (VALUES
            (1, 'partner', 'A biztos párok listája', 'A biztos párok listájának feltöltése', 'a javaslatok',
             EXISTS (SELECT 1 FROM public.kavro_biztos), public.kavro_javaslat_verzio()),
            (2, 'tetel', 'A tételek biztos párjainak listája', 'A tételek biztos párjainak feltöltése',
             'a tételek javaslatai', EXISTS (SELECT 1 FROM public.kavro_tetel_biztos),
             public.kavro_tetel_javaslat_verzio())) AS v(n, fajta, lista, feltoltes, rangsor, van, verzio)
          LEFT JOIN public.kavro_sav_frissites f ON f.fajta = v.fajta
         ORDER BY v.n
    LOOP
        ok := CASE WHEN NOT sav.volt THEN 'még nem töltötték fel'
                   WHEN NOT sav.van AND sav.parok > 0 THEN 'a lista üres'
                   WHEN sav.javaslat_verzio <> sav.verzio
                        THEN format('%s %s. változata helyett most a %s. van telepítve', sav.rangsor,
                                    sav.javaslat_verzio, sav.verzio)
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
