-- The review page. The rows still open (both partners without a complete
-- pair, both names as the refresh scored them) are one view, so that the page,
-- its count and its claims go by one rule. Pages of them are claimed through
-- the work queue's leases (queue.sql, table partner_foglalas): a logistics
-- partner on one window's page is offered neither on another window's review
-- page nor on its suggestions page. The leases, their renewal
-- (kavro_foglalas_megujit), their release (kavro_foglalas_elenged) and the
-- store's removal of its lease (the trigger kavro_foglalas_tarolaskor) are the work queue's.

DO $$
BEGIN
    IF to_regprocedure('public.kavro_foglalas_vesz(integer, text, text, text, integer)') IS NULL THEN
        RAISE WARNING 'band.sql: the review page also needs queue.sql (the leases of its pages); run it too';
    END IF;
END
$$;

CREATE OR REPLACE VIEW public.kavro_biztos_nyitott AS
    SELECT b.partner_kod_4, b.partner_kod_3, b.nev_4, b.nev_3, b.pont
      FROM public.kavro_biztos b
     WHERE EXISTS (SELECT 1 FROM public.partner_4 p4 WHERE p4.kod = b.partner_kod_4 AND p4.nev = b.nev_4)
       AND EXISTS (SELECT 1 FROM public.partner_3 p3 WHERE p3.kod = b.partner_kod_3 AND p3.nev = b.nev_3)
       AND NOT EXISTS (SELECT 1 FROM public.partner_kodok k
                        WHERE k.partner_kod_3 = b.partner_kod_3
                          AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
       AND NOT EXISTS (SELECT 1 FROM public.partner_kodok k
                        WHERE k.partner_kod_4 = b.partner_kod_4
                          AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
       AND NOT EXISTS (SELECT 1 FROM public.partner_nincs_par d WHERE d.partner_kod_4 = b.partner_kod_4)
       AND NOT EXISTS (SELECT 1 FROM public.kavro_nem_par r
                        WHERE r.partner_kod_4 = b.partner_kod_4 AND r.partner_kod_3 = b.partner_kod_3);

-- Whether the session can receive the name. The program's claims run in a
-- transaction that speaks UTF-8 and its other reads fall back to UTF-8, so for
-- it every name passes; a client whose session cannot receive a name ("õ"
-- typed for "ő" in WIN1250) would fail the whole page at every claim, so the
-- claim passes such a pair by for it.
CREATE OR REPLACE FUNCTION public.kavro_biztos_atviheto(p_nev text) RETURNS boolean
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM convert_to(p_nev, current_setting('client_encoding'));
    RETURN true;
EXCEPTION WHEN untranslatable_character THEN
    RETURN false;
END
$$;

-- Where a window new to the band starts: after the first open row that such a
-- claim last found, in the band of that refresh. Without it every new window
-- would walk past all the pairs stored since the refresh before its first
-- page (20,000 of them take two seconds). Only a hint: the rows before it (a
-- page taken back) are reached when a window comes round to the start.
CREATE TABLE IF NOT EXISTS public.kavro_biztos_kezdet (
    egy       boolean     PRIMARY KEY DEFAULT true CHECK (egy),
    utan      integer     NOT NULL,
    frissitve timestamptz NOT NULL
);
REVOKE ALL ON public.kavro_biztos_kezdet FROM PUBLIC;

-- Claims up to p_db open rows of the band for the holder p_munkamenet, by
-- logistics code: after p_utan (NULL: a window new to the band, from
-- kavro_biztos_kezdet) to the end, then from the start up to p_utan, so that
-- the rows a window skipped come back to it only after a round. Rows another holder has a live lease on are passed by,
-- and so are rows with a name the session cannot receive
-- (kavro_biztos_atviheto); the holder's own count as free (they are renewed). Its other leases are
-- given back. Each page is an index range of the band's primary key, read a
-- batch at a time: no scan and no sort of the whole band. A lease is taken as
-- kavro_foglal of queue.sql takes it (kavro_foglalas_vesz: the row's
-- transaction lock, 0x4B500005 and code, is only tried), so a claim never
-- waits for another window.
CREATE OR REPLACE FUNCTION public.kavro_biztos_foglal(p_munkamenet text, p_gep text, p_felhasznalo text,
                                                     p_folyamat integer, p_utan integer, p_db integer)
    RETURNS TABLE (f_kod_4 integer, f_nev_4 text, f_kod_3 integer, f_nev_3 text, f_pont real)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    batch constant integer := 64;
    kaptam integer[] := '{}';
    a integer;     -- walk after this code
    b_ig integer;  -- up to this one
    c record;
    seen integer;
    uj boolean := p_utan IS NULL; -- a window new to the band
    friss timestamptz;            -- the refresh the band is of
    elso integer;                 -- the first open row walked by
BEGIN
    IF p_munkamenet IS NULL OR length(p_munkamenet) < 16 THEN
        RAISE EXCEPTION 'kavro_biztos_foglal: a holder token of at least 16 characters is needed';
    END IF;
    PERFORM set_config('synchronous_commit', 'off', true); -- as in kavro_foglal
    p_db := least(greatest(coalesce(p_db, 50), 1), 100);
    IF uj THEN
        SELECT b.frissitve INTO friss FROM public.kavro_biztos b ORDER BY b.partner_kod_4 LIMIT 1;
        SELECT k.utan INTO p_utan FROM public.kavro_biztos_kezdet k WHERE k.frissitve = friss;
    END IF;
    FOR fazis IN 1 .. 2 LOOP
        EXIT WHEN cardinality(kaptam) >= p_db;
        CONTINUE WHEN fazis = 2 AND p_utan IS NULL;
        IF fazis = 1 THEN
            a := coalesce(p_utan, -2147483648); b_ig := 2147483647;
        ELSE
            a := -2147483648; b_ig := p_utan;
        END IF;
        LOOP
            seen := 0;
            -- The next batch of the band's keys on their own (a range of the
            -- primary key, whatever the planner thinks of the view), then
            -- each looked up in the view: a key it leaves out is not open.
            FOR c IN
                SELECT k.partner_kod_4 AS kulcs, v.nev_4, v.partner_kod_3, v.nev_3, v.pont,
                       EXISTS (SELECT 1 FROM public.partner_foglalas f
                                WHERE f.partner_kod_4 = k.partner_kod_4 AND f.munkamenet <> p_munkamenet
                                  AND f.lejar > statement_timestamp()) AS masnal
                  FROM (SELECT b.partner_kod_4 FROM public.kavro_biztos b
                         WHERE b.partner_kod_4 > a AND b.partner_kod_4 <= b_ig
                         ORDER BY b.partner_kod_4
                         LIMIT batch) k
                  LEFT JOIN public.kavro_biztos_nyitott v ON v.partner_kod_4 = k.partner_kod_4
                 ORDER BY k.partner_kod_4
            LOOP
                seen := seen + 1;
                a := c.kulcs;
                IF elso IS NULL AND fazis = 1 AND c.nev_4 IS NOT NULL THEN
                    elso := c.kulcs;
                END IF;
                CONTINUE WHEN c.nev_4 IS NULL OR c.masnal
                           OR NOT public.kavro_biztos_atviheto(c.nev_4) OR NOT public.kavro_biztos_atviheto(c.nev_3)
                           OR NOT public.kavro_foglalas_vesz(c.kulcs, p_munkamenet, p_gep, p_felhasznalo, p_folyamat);
                kaptam := kaptam || c.kulcs;
                f_kod_4 := c.kulcs;
                f_nev_4 := c.nev_4;
                f_kod_3 := c.partner_kod_3;
                f_nev_3 := c.nev_3;
                f_pont := c.pont;
                RETURN NEXT;
                EXIT WHEN cardinality(kaptam) >= p_db;
            END LOOP;
            EXIT WHEN seen < batch OR cardinality(kaptam) >= p_db;
        END LOOP;
    END LOOP;

    PERFORM public.kavro_foglalas_tobbi_vissza(p_munkamenet, kaptam);

    -- The pairs stored before the first open row need not be walked again by
    -- the next new window; a claim writing the hint right now has its say.
    IF uj AND elso - 1 > coalesce(p_utan, -2147483648) AND pg_try_advisory_xact_lock(1263534086, 0) THEN
        INSERT INTO public.kavro_biztos_kezdet AS k (utan, frissitve) VALUES (elso - 1, friss)
        ON CONFLICT (egy) DO UPDATE SET utan = excluded.utan, frissitve = excluded.frissitve;
    END IF;
END
$$;

REVOKE EXECUTE ON FUNCTION public.kavro_biztos_foglal(text, text, text, integer, integer, integer) FROM PUBLIC;
CALL pg_temp.kavro_jogot_ad(
    tablak => ARRAY['public.kavro_biztos_nyitott']::regclass[],
    fuggvenyek => ARRAY['public.kavro_biztos_foglal(text, text, text, integer, integer, integer)']::regprocedure[],
    mire => 'to the review page');
