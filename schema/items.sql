-- What item pairing needs beyond the tables: the items' work queue, their
-- "no counterpart" decisions and the item merge's progress counts, the same
-- as the partners' (queue.sql, decision.sql) on the items' own tables.
-- The items' candidates are item_ranking.sql's.
-- Run as the database owner, after journal.sql, suggest.sql, decision.sql and
-- queue.sql (install.sql runs it in its place):
--   psql -d Kavrosoftix_egyesit_Data -f items.sql
-- Idempotent: a second run replaces the functions, keeps the leases and the
-- decisions and counts the items' progress afresh.
--
-- The rules are written once, in queue.sql and decision.sql: the item
-- functions and counting triggers are made here from the partners' as the
-- server holds them, with the items' names put in (tetel_kodok, kod_3/kod_4,
-- the item tables' lang_0000040e, the lease table tetel_foglalas, the decisions'
-- table tetel_nincs_par, the counters kavro_tetel_haladas, kavro_tetel_par_db
-- and kavro_tetel_napi_dontes, the lock spaces 0x4B540004 and 0x4B540005,
-- kavro_tetel_...). A name the substitution does not know stops the script,
-- so a later change of those scripts cannot leave the items on half a queue
-- or half a decision.
--
-- An item decision writes (0, name, code, name) to tetel_kodok like a
-- partner decision; its billing-side name is that of tetel_3's row 0 where
-- the table has one (a placeholder, as partner_3's row 0 is), else NULL: the
-- billing system has no such item, and tetel_kodok's rows with kod_3 0 are
-- told apart by the code, never by that name.

\set ON_ERROR_STOP on
\ir guard.sql
SET client_min_messages = warning;

DO $$
BEGIN
    IF to_regprocedure('public.kavro_foglal(text, text, text, integer, integer, integer, integer[])') IS NULL
       OR to_regclass('public.tetel_kodok_naplo') IS NULL OR to_regclass('public.partner_nincs_par') IS NULL THEN
        RAISE EXCEPTION 'items.sql: run journal.sql, suggest.sql, decision.sql and queue.sql first';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_constraint
                    WHERE conrelid = 'public.tetel_kodok_naplo'::regclass
                      AND conname = 'tetel_kodok_naplo_muvelet_check'
                      AND pg_get_constraintdef(oid) LIKE '%nincs_par_vege%') THEN
        RAISE EXCEPTION 'items.sql: run this version''s journal.sql first (the decisions'' action words)';
    END IF;
END
$$;

CREATE TABLE IF NOT EXISTS public.tetel_foglalas (LIKE public.partner_foglalas INCLUDING ALL);
CREATE TABLE IF NOT EXISTS public.tetel_nincs_par (LIKE public.partner_nincs_par INCLUDING ALL);
CREATE TABLE IF NOT EXISTS public.kavro_tetel_haladas (LIKE public.kavro_haladas INCLUDING ALL);
INSERT INTO public.kavro_tetel_haladas (resz) SELECT generate_series(0, 63) ON CONFLICT DO NOTHING;
CREATE TABLE IF NOT EXISTS public.kavro_tetel_par_db (LIKE public.kavro_par_db INCLUDING ALL);
CREATE TABLE IF NOT EXISTS public.kavro_tetel_napi_dontes (LIKE public.kavro_napi_dontes INCLUDING ALL);
CREATE INDEX IF NOT EXISTS tetel_kodok_naplo_ido_idx ON public.tetel_kodok_naplo (ido);
DO $$
DECLARE
    t text;
BEGIN
    -- LIKE copies the partner column's name; the items' rows go by kod_4.
    FOREACH t IN ARRAY ARRAY['public.tetel_foglalas', 'public.tetel_nincs_par', 'public.kavro_tetel_par_db'] LOOP
        IF EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = t::regclass
                                                AND attname = 'partner_kod_4' AND NOT attisdropped) THEN
            EXECUTE format('ALTER TABLE %s RENAME COLUMN partner_kod_4 TO kod_4', t);
        END IF;
    END LOOP;
END
$$;
-- An item may have no name (lang_0000040e is nullable, unlike partner_4.nev):
-- it is in the queue and can be decided all the same.
ALTER TABLE public.tetel_nincs_par ALTER COLUMN nev_4 DROP NOT NULL;
-- The queue walks the logistics items by name, then code.
CREATE INDEX IF NOT EXISTS tetel_4_nev_kod_idx ON public.tetel_4 (lang_0000040e, kod);
-- Who held the item when the pair was stored (the trigger fills it).
ALTER TABLE public.tetel_kodok_naplo ADD COLUMN IF NOT EXISTS foglalo text;

DO $$
DECLARE
    f text;
    def text;
    -- Partner name, item name; in this order (a longer name before its prefix).
    names text[] := ARRAY[
        ['public.kavro_tetel_foglalas_ideje()', 'public.kavro_foglalas_ideje()'],
        ['public.partner_foglalas', 'public.tetel_foglalas'],
        ['public.partner_kodok_naplo', 'public.tetel_kodok_naplo'],
        ['public.partner_nincs_par', 'public.tetel_nincs_par'],
        ['public.partner_kodok', 'public.tetel_kodok'],
        ['public.partner_3', 'public.tetel_3'],
        ['public.partner_4', 'public.tetel_4'],
        ['public.kavro_haladas', 'public.kavro_tetel_haladas'],
        ['public.kavro_par_db', 'public.kavro_tetel_par_db'],
        ['public.kavro_napi_dontes', 'public.kavro_tetel_napi_dontes'],
        ['public.kavro_nincs_par', 'public.kavro_tetel_nincs_par'],
        ['public.kavro_parok_valtozott', 'public.kavro_tetel_parok_valtozott'],
        ['public.kavro_partner4_valtozott', 'public.kavro_tetel4_valtozott'],
        ['public.kavro_naplo_irva', 'public.kavro_tetel_naplo_irva'],
        ['kavro_nincs_par:', 'kavro_tetel_nincs_par:'],
        ['logistics partner', 'logistics item'],
        ['partner %', 'item %'],
        ['partner_kod_3', 'kod_3'],
        ['partner_kod_4', 'kod_4'],
        ['p3.nev', 'p3.lang_0000040e'],
        ['p4.nev', 'p4.lang_0000040e'],
        ['1263534084', '1263796228'],
        ['1263534085', '1263796229']];
    i integer;
BEGIN
    FOREACH f IN ARRAY ARRAY[
        -- queue.sql
        'public.kavro_foglalas_vesz(integer, text, text, text, integer)',
        'public.kavro_foglalas_tobbi_vissza(text, integer[])',
        'public.kavro_foglal(text, text, text, integer, integer, integer, integer[])',
        'public.kavro_foglalas_megujit(text, integer[])',
        'public.kavro_foglalas_elenged(text, integer[])',
        'public.kavro_foglalt_masnal(text)',
        'public.kavro_foglalas_tarolaskor()',
        -- decision.sql
        'public.kavro_haladas_valtozik(bigint, bigint, bigint)',
        'public.kavro_haladas_ujraszamol()',
        'public.kavro_par_db_valtozik(integer[], integer[])',
        'public.kavro_parok_valtozott()',
        'public.kavro_partner4_valtozott()',
        'public.kavro_naplo_irva()',
        'public.kavro_nincs_par(integer, text, text, text, xid8)',
        'public.kavro_nincs_par_visszavon(integer, xid8, text, text, jsonb)',
        'public.kavro_haladas(text, text)']
    LOOP
        def := pg_catalog.pg_get_functiondef(f::regprocedure);
        def := replace(def, 'public.kavro_foglal', 'public.kavro_tetel_foglal');
        FOR i IN 1 .. array_length(names, 1) LOOP
            def := replace(def, names[i][1], names[i][2]);
        END LOOP;
        IF def ~ 'partner_|partner[0-9]|1263534084|1263534085'
           OR def ~ 'public\.kavro_(haladas|par_db|napi_dontes|nincs_par|parok_|naplo_irva)' THEN
            RAISE EXCEPTION 'items.sql: % names something of the partners that this script does not know', f;
        END IF;
        EXECUTE def;
    END LOOP;
    -- The items' progress counts are kept by the same statement triggers as
    -- the partners' (decision.sql's on partner_kodok, partner_4 and the
    -- journal), on the items' tables. Printed with every name qualified.
    PERFORM pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true);
    FOR f, def IN
        SELECT t.tgname, pg_catalog.pg_get_triggerdef(t.oid) FROM pg_catalog.pg_trigger t
         WHERE t.tgrelid IN ('public.partner_kodok'::regclass, 'public.partner_4'::regclass,
                             'public.partner_kodok_naplo'::regclass)
           AND t.tgname ~ '^kavro_(parok|partner4|naplo)_' ORDER BY t.tgname
    LOOP
        FOR i IN 1 .. array_length(names, 1) LOOP
            def := replace(def, names[i][1], names[i][2]);
        END LOOP;
        def := replace(replace(replace(def, 'TRIGGER kavro_parok_', 'TRIGGER kavro_tetel_parok_'),
                               'TRIGGER kavro_partner4_', 'TRIGGER kavro_tetel4_'),
                       'TRIGGER kavro_naplo_', 'TRIGGER kavro_tetel_naplo_');
        IF def ~ 'partner|kavro_(parok|naplo)_|public\.kavro_(haladas|par_db|napi_dontes|nincs_par)' THEN
            RAISE EXCEPTION 'items.sql: trigger % names something of the partners that this script does not know', f;
        END IF;
        EXECUTE pg_catalog.regexp_replace(def, '^CREATE TRIGGER (\S+) [A-Z ]+ ON (\S+) .*$', 'DROP TRIGGER IF EXISTS \1 ON \2');
        EXECUTE def;
    END LOOP;
END
$$;

REVOKE EXECUTE ON FUNCTION public.kavro_tetel_foglalas_tarolaskor() FROM PUBLIC;
DROP TRIGGER IF EXISTS kavro_tetel_foglalas_tarolaskor ON public.tetel_kodok;
CREATE CONSTRAINT TRIGGER kavro_tetel_foglalas_tarolaskor AFTER INSERT OR UPDATE OF kod_3, kod_4
    ON public.tetel_kodok DEFERRABLE INITIALLY DEFERRED FOR EACH ROW
    WHEN (public.kavro_teljes_par(NEW.kod_3, NEW.kod_4))
    EXECUTE FUNCTION public.kavro_tetel_foglalas_tarolaskor();
DROP TRIGGER IF EXISTS kavro_tetel_foglalas_dontesekor ON public.tetel_nincs_par;
CREATE CONSTRAINT TRIGGER kavro_tetel_foglalas_dontesekor AFTER INSERT ON public.tetel_nincs_par
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW
    EXECUTE FUNCTION public.kavro_tetel_foglalas_tarolaskor();

REVOKE ALL ON public.tetel_foglalas, public.tetel_nincs_par, public.kavro_tetel_haladas, public.kavro_tetel_par_db,
              public.kavro_tetel_napi_dontes
    FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION public.kavro_tetel_foglalas_vesz(integer, text, text, text, integer),
                          public.kavro_tetel_foglalas_tobbi_vissza(text, integer[]),
                          public.kavro_tetel_foglal(text, text, text, integer, integer, integer, integer[]),
                          public.kavro_tetel_foglalas_megujit(text, integer[]),
                          public.kavro_tetel_foglalas_elenged(text, integer[]),
                          public.kavro_tetel_foglalt_masnal(text),
                          public.kavro_tetel_haladas_valtozik(bigint, bigint, bigint),
                          public.kavro_tetel_haladas_ujraszamol(),
                          public.kavro_tetel_par_db_valtozik(integer[], integer[]),
                          public.kavro_tetel_parok_valtozott(), public.kavro_tetel4_valtozott(),
                          public.kavro_tetel_naplo_irva(),
                          public.kavro_tetel_nincs_par(integer, text, text, text, xid8),
                          public.kavro_tetel_nincs_par_visszavon(integer, xid8, text, text, jsonb),
                          public.kavro_tetel_haladas(text, text)
   FROM PUBLIC;
CALL pg_temp.kavro_jogot_ad(
    tablak => ARRAY['public.tetel_nincs_par']::regclass[],
    fuggvenyek => ARRAY['public.kavro_tetel_foglal(text, text, text, integer, integer, integer, integer[])',
                        'public.kavro_tetel_foglalas_megujit(text, integer[])',
                        'public.kavro_tetel_foglalas_elenged(text, integer[])',
                        'public.kavro_tetel_foglalt_masnal(text)',
                        'public.kavro_tetel_nincs_par(integer, text, text, text, xid8)',
                        'public.kavro_tetel_nincs_par_visszavon(integer, xid8, text, text, jsonb)',
                        'public.kavro_tetel_haladas(text, text)']::regprocedure[]);
ANALYZE public.tetel_4;

SELECT FROM public.kavro_tetel_haladas_ujraszamol();
