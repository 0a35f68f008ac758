-- The review page of the items' "no counterpart" band (08-none.sql): the
-- open rows (the item still without a complete pair, without a decision,
-- named as the refresh saw it, not unticked on a stored page of this band: a
-- kavro_tetel_nem_par row with billing code 0), and pages of them claimed
-- through the items' leases (items.sql, table tetel_foglalas).
--
-- The claim is made from the partners' (band.sql) as the server holds it,
-- with the items' names put in, as 05-review.sql makes the sure band's; a
-- name the substitution does not know stops the script.

DO $$
DECLARE
    def text;
BEGIN
    IF to_regprocedure('public.kavro_biztos_nincs_foglal(text, text, text, integer, integer, integer)') IS NULL
       OR to_regprocedure('public.kavro_tetel_foglalas_vesz(integer, text, text, text, integer)') IS NULL
       OR to_regclass('public.kavro_tetel_nem_par') IS NULL
       OR to_regclass('public.kavro_tetel_biztos_nincs') IS NULL THEN
        RAISE WARNING 'item_ranking.sql: the review page of the items'' no-counterpart band also needs band.sql and '
                      'items.sql; run item_ranking.sql again after them';
        RETURN;
    END IF;

    -- The name is compared as the refresh read it (lang_0000040e as text),
    -- so an item renamed since leaves the band.
    CREATE OR REPLACE VIEW public.kavro_tetel_biztos_nincs_nyitott AS
        SELECT b.kod_4, b.nev_4, b.pont
          FROM public.kavro_tetel_biztos_nincs b
         WHERE EXISTS (SELECT 1 FROM public.tetel_4 p4 WHERE p4.kod = b.kod_4 AND p4.lang_0000040e::text = b.nev_4)
           AND NOT EXISTS (SELECT 1 FROM public.tetel_kodok k
                            WHERE k.kod_4 = b.kod_4 AND public.kavro_teljes_par(k.kod_3, k.kod_4))
           AND NOT EXISTS (SELECT 1 FROM public.tetel_nincs_par d WHERE d.kod_4 = b.kod_4)
           AND NOT EXISTS (SELECT 1 FROM public.kavro_tetel_nem_par r WHERE r.kod_4 = b.kod_4 AND r.kod_3 = 0);

    def := pg_catalog.pg_get_functiondef(
        'public.kavro_biztos_nincs_foglal(text, text, text, integer, integer, integer)'::regprocedure);
    def := replace(def, 'kavro_biztos_nincs_foglal', 'kavro_tetel_biztos_nincs_foglal');
    def := replace(def, 'public.kavro_biztos_nincs_nyitott', 'public.kavro_tetel_biztos_nincs_nyitott');
    def := replace(def, 'public.kavro_biztos_nincs ', 'public.kavro_tetel_biztos_nincs ');
    def := replace(def, 'public.kavro_foglalas_', 'public.kavro_tetel_foglalas_');
    def := replace(def, 'public.partner_foglalas', 'public.tetel_foglalas');
    def := replace(def, 'partner_kod_4', 'kod_4');
    IF def ~ 'partner|public\.kavro_biztos[ _](?!atviheto)' THEN
        RAISE EXCEPTION 'item_ranking.sql: kavro_biztos_nincs_foglal names something of the partners that this '
                        'script does not know';
    END IF;
    EXECUTE def;

    REVOKE EXECUTE ON FUNCTION public.kavro_tetel_biztos_nincs_foglal(text, text, text, integer, integer, integer)
       FROM PUBLIC;
    CALL pg_temp.kavro_jogot_ad(
        tablak => ARRAY['public.kavro_tetel_biztos_nincs_nyitott']::regclass[],
        fuggvenyek => ARRAY['public.kavro_tetel_biztos_nincs_foglal(text, text, text, integer, integer, integer)']
                      ::regprocedure[],
        mire => 'to the items'' no-counterpart review');
END
$$;
