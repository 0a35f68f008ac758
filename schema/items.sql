-- What item pairing needs beyond the tables: the items' work queue, the same
-- queue as the partners' (queue.sql) on the items' own tables and lease rows.
-- The items' candidates are item_ranking.sql's.
-- Run as the database owner, after journal.sql, suggest.sql, decision.sql and
-- queue.sql (install.sql runs it in its place):
--   psql -d Kavrosoftix_egyesit_Data -f items.sql
-- Idempotent: a second run replaces the functions and keeps the leases.
--
-- The queue's rules are written once, in queue.sql: the item functions are
-- made here from the partner functions as the server holds them, with the
-- items' names put in (tetel_kodok, kod_3/kod_4, tetel_4.lang_0000040e, the
-- lease table tetel_foglalas, the decisions' table tetel_nincs_par, the lock
-- space 0x4B540005, kavro_tetel_...). The items' "no counterpart" decisions
-- themselves are not set up yet: their table stays empty.
-- A name the substitution does not know stops the script, so a later change
-- of queue.sql cannot leave the items on half a queue.

\set ON_ERROR_STOP on
\ir guard.sql
SET client_min_messages = warning;

DO $$
BEGIN
    IF to_regprocedure('public.kavro_foglal(text, text, text, integer, integer, integer, integer[])') IS NULL
       OR to_regclass('public.tetel_kodok_naplo') IS NULL OR to_regclass('public.partner_nincs_par') IS NULL THEN
        RAISE EXCEPTION 'items.sql: run journal.sql, suggest.sql, decision.sql and queue.sql first';
    END IF;
END
$$;

CREATE TABLE IF NOT EXISTS public.tetel_foglalas (LIKE public.partner_foglalas INCLUDING ALL);
CREATE TABLE IF NOT EXISTS public.tetel_nincs_par (LIKE public.partner_nincs_par INCLUDING ALL);
DO $$
DECLARE
    t text;
BEGIN
    -- LIKE copies the partner column's name; the items' rows go by kod_4.
    FOREACH t IN ARRAY ARRAY['public.tetel_foglalas', 'public.tetel_nincs_par'] LOOP
        IF EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = t::regclass
                                                AND attname = 'partner_kod_4' AND NOT attisdropped) THEN
            EXECUTE format('ALTER TABLE %s RENAME COLUMN partner_kod_4 TO kod_4', t);
        END IF;
    END LOOP;
END
$$;
-- The queue walks the logistics items by name, then code.
CREATE INDEX IF NOT EXISTS tetel_4_nev_kod_idx ON public.tetel_4 (lang_0000040e, kod);
-- Who held the item when the pair was stored (the trigger fills it).
ALTER TABLE public.tetel_kodok_naplo ADD COLUMN IF NOT EXISTS foglalo text;

DO $$
DECLARE
    f text;
    def text;
BEGIN
    FOREACH f IN ARRAY ARRAY[
        'public.kavro_foglalas_vesz(integer, text, text, text, integer)',
        'public.kavro_foglalas_tobbi_vissza(text, integer[])',
        'public.kavro_foglal(text, text, text, integer, integer, integer, integer[])',
        'public.kavro_foglalas_megujit(text, integer[])',
        'public.kavro_foglalas_elenged(text, integer[])',
        'public.kavro_foglalt_masnal(text)',
        'public.kavro_foglalas_tarolaskor()']
    LOOP
        def := pg_catalog.pg_get_functiondef(f::regprocedure);
        def := replace(def, 'public.kavro_foglal', 'public.kavro_tetel_foglal');
        def := replace(def, 'public.kavro_tetel_foglalas_ideje()', 'public.kavro_foglalas_ideje()');
        def := replace(def, 'public.partner_foglalas', 'public.tetel_foglalas');
        def := replace(def, 'public.partner_kodok_naplo', 'public.tetel_kodok_naplo');
        def := replace(def, 'public.partner_nincs_par', 'public.tetel_nincs_par');
        def := replace(def, 'public.partner_kodok', 'public.tetel_kodok');
        def := replace(def, 'public.partner_4', 'public.tetel_4');
        def := replace(def, 'partner_kod_3', 'kod_3');
        def := replace(def, 'partner_kod_4', 'kod_4');
        def := replace(def, 'p4.nev', 'p4.lang_0000040e');
        def := replace(def, '1263534085', '1263796229');
        IF def ~ 'partner_|partner[0-9]|1263534085' THEN
            RAISE EXCEPTION 'items.sql: % names something of the partners that this script does not know', f;
        END IF;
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

REVOKE ALL ON public.tetel_foglalas, public.tetel_nincs_par FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION public.kavro_tetel_foglalas_vesz(integer, text, text, text, integer),
                          public.kavro_tetel_foglalas_tobbi_vissza(text, integer[]),
                          public.kavro_tetel_foglal(text, text, text, integer, integer, integer, integer[]),
                          public.kavro_tetel_foglalas_megujit(text, integer[]),
                          public.kavro_tetel_foglalas_elenged(text, integer[]),
                          public.kavro_tetel_foglalt_masnal(text)
   FROM PUBLIC;
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'Kavrosoftix_egyesit_User') THEN
        GRANT SELECT ON public.tetel_nincs_par TO "Kavrosoftix_egyesit_User";
        GRANT EXECUTE ON FUNCTION public.kavro_tetel_foglal(text, text, text, integer, integer, integer, integer[]),
                                  public.kavro_tetel_foglalas_megujit(text, integer[]),
                                  public.kavro_tetel_foglalas_elenged(text, integer[]),
                                  public.kavro_tetel_foglalt_masnal(text)
           TO "Kavrosoftix_egyesit_User";
    ELSE
        RAISE WARNING 'role "Kavrosoftix_egyesit_User" does not exist, no privileges granted';
    END IF;
END
$$;
ANALYZE public.tetel_4;
