-- The review page of the items' sure band: the open rows (both items without
-- a complete pair, no "no counterpart" decision, not rejected, both names as
-- the refresh scored them), pages of them claimed through the items' leases
-- (items.sql, table tetel_foglalas), and the item pairs an operator unticked
-- on a stored page ("not this pair", kavro_tetel_nem_par), which the page
-- never offers again.
--
-- The claim and the rejections follow one set of rules for both kinds: the
-- item functions are made from the partners' (band.sql) as the server holds
-- them, with the items' names put in, as items.sql makes the items' queue. A
-- name the substitution does not know stops the script.
--
-- Needs band.sql and items.sql (and with it the journal's words for a
-- rejection, journal.sql); without them it warns and makes nothing here
-- (install.sql runs this script after both).

DO $$
DECLARE
    f text;
    def text;
BEGIN
    IF to_regprocedure('public.kavro_biztos_foglal(text, text, text, integer, integer, integer)') IS NULL
       OR to_regprocedure('public.kavro_nem_par_rogzit(integer[], integer[], text, text)') IS NULL
       OR to_regprocedure('public.kavro_tetel_foglalas_vesz(integer, text, text, text, integer)') IS NULL THEN
        RAISE WARNING 'item_ranking.sql: the review page of the items'' band also needs band.sql and items.sql; '
                      'run item_ranking.sql again after them';
        RETURN;
    END IF;

    CREATE TABLE IF NOT EXISTS public.kavro_tetel_nem_par (LIKE public.kavro_nem_par INCLUDING ALL);
    CREATE TABLE IF NOT EXISTS public.kavro_tetel_biztos_kezdet (LIKE public.kavro_biztos_kezdet INCLUDING ALL);
    -- LIKE copies the partner columns' names; the items' rows go by kod_3, kod_4.
    FOREACH f IN ARRAY ARRAY['partner_kod_3', 'partner_kod_4'] LOOP
        IF EXISTS (SELECT 1 FROM pg_catalog.pg_attribute WHERE attrelid = 'public.kavro_tetel_nem_par'::regclass
                                                           AND attname = f AND NOT attisdropped) THEN
            EXECUTE format('ALTER TABLE public.kavro_tetel_nem_par RENAME COLUMN %I TO %I', f, substr(f, 9));
        END IF;
    END LOOP;
    REVOKE ALL ON public.kavro_tetel_nem_par, public.kavro_tetel_biztos_kezdet FROM PUBLIC;

    -- The open rows. The names are compared as the refresh read them
    -- (lang_0000040e as text), so an item renamed since leaves the band.
    CREATE OR REPLACE VIEW public.kavro_tetel_biztos_nyitott AS
        SELECT b.kod_4, b.kod_3, b.nev_4, b.nev_3, b.pont
          FROM public.kavro_tetel_biztos b
         WHERE EXISTS (SELECT 1 FROM public.tetel_4 p4 WHERE p4.kod = b.kod_4 AND p4.lang_0000040e::text = b.nev_4)
           AND EXISTS (SELECT 1 FROM public.tetel_3 p3 WHERE p3.kod = b.kod_3 AND p3.lang_0000040e::text = b.nev_3)
           AND NOT EXISTS (SELECT 1 FROM public.tetel_kodok k
                            WHERE k.kod_3 = b.kod_3 AND public.kavro_teljes_par(k.kod_3, k.kod_4))
           AND NOT EXISTS (SELECT 1 FROM public.tetel_kodok k
                            WHERE k.kod_4 = b.kod_4 AND public.kavro_teljes_par(k.kod_3, k.kod_4))
           AND NOT EXISTS (SELECT 1 FROM public.tetel_nincs_par d WHERE d.kod_4 = b.kod_4)
           AND NOT EXISTS (SELECT 1 FROM public.kavro_tetel_nem_par r
                            WHERE r.kod_4 = b.kod_4 AND r.kod_3 = b.kod_3);

    FOREACH f IN ARRAY ARRAY[
        'public.kavro_biztos_foglal(text, text, text, integer, integer, integer)',
        'public.kavro_nem_par_rogzit(integer[], integer[], text, text)',
        'public.kavro_nem_par_visszavon(integer[], integer[], text, text)']
    LOOP
        def := pg_catalog.pg_get_functiondef(f::regprocedure);
        def := replace(def, 'kavro_biztos_foglal', 'kavro_tetel_biztos_foglal');
        def := replace(def, 'public.kavro_biztos_kezdet', 'public.kavro_tetel_biztos_kezdet');
        def := replace(def, 'public.kavro_biztos_nyitott', 'public.kavro_tetel_biztos_nyitott');
        def := replace(def, 'public.kavro_biztos ', 'public.kavro_tetel_biztos ');
        def := replace(def, 'public.kavro_nem_par', 'public.kavro_tetel_nem_par');
        def := replace(def, 'public.kavro_foglalas_', 'public.kavro_tetel_foglalas_');
        def := replace(def, 'public.partner_foglalas', 'public.tetel_foglalas');
        def := replace(def, 'public.partner_kodok_naplo', 'public.tetel_kodok_naplo');
        def := replace(def, 'public.partner_3', 'public.tetel_3');
        def := replace(def, 'public.partner_4', 'public.tetel_4');
        def := replace(def, 'p3.nev', 'p3.lang_0000040e');
        def := replace(def, 'p4.nev', 'p4.lang_0000040e');
        def := replace(def, 'partner_kod_3', 'kod_3');
        def := replace(def, 'partner_kod_4', 'kod_4');
        -- The lock that lets one claim write the new windows' start.
        def := replace(def, '1263534086', '1263796230');
        IF def ~ 'partner|1263534086|public\.kavro_biztos[ _](?!atviheto)' THEN
            RAISE EXCEPTION 'item_ranking.sql: % names something of the partners that this script does not know', f;
        END IF;
        EXECUTE def;
    END LOOP;

    REVOKE EXECUTE ON FUNCTION public.kavro_tetel_biztos_foglal(text, text, text, integer, integer, integer),
                              public.kavro_tetel_nem_par_rogzit(integer[], integer[], text, text),
                              public.kavro_tetel_nem_par_visszavon(integer[], integer[], text, text)
       FROM PUBLIC;
    CALL pg_temp.kavro_jogot_ad(
        tablak => ARRAY['public.kavro_tetel_biztos_nyitott', 'public.kavro_tetel_nem_par']::regclass[],
        fuggvenyek => ARRAY['public.kavro_tetel_biztos_foglal(text, text, text, integer, integer, integer)',
                            'public.kavro_tetel_nem_par_rogzit(integer[], integer[], text, text)',
                            'public.kavro_tetel_nem_par_visszavon(integer[], integer[], text, text)']::regprocedure[],
        mire => 'to the items'' review');
END
$$;
