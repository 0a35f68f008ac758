-- Sure pairs from tax numbers: a logistics and a billing partner whose valid
-- numbers (kavro_adoszam_ervenyes) are one taxpayer's (kavro_adoszam8: a
-- branch or a later registration differs in the last three digits only) are
-- one firm, however differently the two systems spell its name, when nothing
-- else can be. Filled by kavro_biztos_frissit in the same refresh, after the
-- name rules and the "no counterpart" band, from the tax numbers that band
-- read (the columns the owner names as kavro.adoszam_3 and kavro.adoszam_4);
-- without them nothing is added. A pair is sure when
--   the taxpayer is unique among the unpaired valid numbers of each side
--   (two neighbouring digits swapped that the check digit lets through
--   count as the same taxpayer): a taxpayer with two partners on a side
--   has a branch or a successor there, and the numbers cannot tell which,
--   the names score at least kavro_biztos_ado_min_pont() and do not carry
--   two different legal forms (one may have lost its form),
--   and no partner of either side without a valid number suits the other
--   partner as well as the pair does: a firm whose own number is missing
--   would leave its branch's number looking unique.
-- A pair the name rules already offer stays as they offer it; neither
-- partner of a sure pair by name is paired here again, and a pair an
-- operator turned down (kavro_nem_par) is never offered.

-- Whether the pair came from the tax numbers (the review page says so).
ALTER TABLE public.kavro_biztos ADD COLUMN IF NOT EXISTS adoszam boolean NOT NULL DEFAULT false;

-- The least name score of a pair by tax number. Chosen on generated labelled
-- sets (docs/band.md, "Sure pairs from tax numbers"): with a branch's number
-- looking unique, wrong pairs scored up to 0.46 before the check on partners
-- without a number and up to 0.30 after it; true pairs mostly score far above.
CREATE OR REPLACE FUNCTION public.kavro_biztos_ado_min_pont() RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 0.5::real;

-- Called by kavro_biztos_frissit, inside it, after kavro_biztos_nincs_szamol:
-- reads the refresh's work tables (pg_temp.kb_3, kb_4, kb_par, kb_pont) and
-- the tax numbers read there (pg_temp.kn_ado3, kn_ado4: both sides' unpaired
-- partners, the first 8 digits and whether they are valid), adds the pairs
-- to kavro_biztos and returns how many.
CREATE OR REPLACE FUNCTION public.kavro_biztos_adoszam_parok(p_frissitve timestamptz) RETURNS bigint
    LANGUAGE plpgsql VOLATILE
    -- Under the refresh's nested loops off, as the no-counterpart band's.
    SET jit = off
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    n bigint;
    side integer;
    pont_alja constant real := public.kavro_biztos_min_pont() - public.kavro_biztos_min_elony();
BEGIN
    IF to_regclass('pg_temp.kt_par') IS NOT NULL THEN
        DROP TABLE IF EXISTS pg_temp.kt_egy3, pg_temp.kt_egy4, pg_temp.kt_par, pg_temp.kt_verseny;
    END IF;
    -- No tax number columns named: the no-counterpart band read none.
    IF nullif(current_setting('kavro.adoszam_3', true), '') IS NULL
       OR nullif(current_setting('kavro.adoszam_4', true), '') IS NULL
       OR to_regclass('pg_temp.kn_ado3') IS NULL OR to_regclass('pg_temp.kn_ado4') IS NULL THEN
        RETURN 0;
    END IF;

    -- Each side's valid numbers whose taxpayer no other valid number of that
    -- side has, as written or with two neighbouring digits swapped.
    FOREACH side IN ARRAY ARRAY[3, 4] LOOP
        EXECUTE format($q$
            CREATE TEMP TABLE kt_egy%1$s ON COMMIT DROP AS
                SELECT x.kod, x.ado
                  FROM pg_temp.kn_ado%1$s x
                  JOIN (SELECT v, count(*) AS n
                          FROM pg_temp.kn_ado%1$s o, unnest(public.kavro_adoszam_cserek(o.ado)) AS v
                         WHERE o.ervenyes
                         GROUP BY v) c ON c.v = x.ado AND c.n = 1
                 WHERE x.ervenyes
            $q$, side);
        EXECUTE format('ANALYZE kt_egy%s', side);
    END LOOP;

    -- The pairs of one taxpayer with names that agree well enough, neither
    -- partner in a sure pair by name, not turned down.
    CREATE TEMP TABLE kt_par ON COMMIT DROP AS
        SELECT s.* FROM (
            SELECT x.kod AS kod_3, y.kod AS kod_4, public.kavro_nev_pont(a.mag, a.forma, c.mag, c.forma) AS pont
              FROM kt_egy3 x
              JOIN kt_egy4 y USING (ado)
              JOIN pg_temp.kb_3 a ON a.kod = x.kod
              JOIN pg_temp.kb_4 c ON c.kod = y.kod
             WHERE (a.forma IS NULL OR c.forma IS NULL OR a.forma = c.forma)
               AND NOT EXISTS (SELECT 1 FROM public.kavro_biztos b WHERE b.partner_kod_4 = y.kod)
               AND NOT EXISTS (SELECT 1 FROM public.kavro_biztos b WHERE b.partner_kod_3 = x.kod)
               AND NOT EXISTS (SELECT 1 FROM public.kavro_nem_par r
                                WHERE r.partner_kod_4 = y.kod AND r.partner_kod_3 = x.kod)) s
         WHERE s.pont >= public.kavro_biztos_ado_min_pont();
    ANALYZE kt_par;

    -- Every other candidate of their partners: the refresh's scored pairs
    -- (those of pont_alja or more), and for a pair scoring below that, the
    -- blocked pairs of its partners scored here.
    CREATE TEMP TABLE kt_verseny ON COMMIT DROP AS
        SELECT p.kod_3, p.kod_4, p.pont FROM pg_temp.kb_pont p WHERE p.kod_4 IN (SELECT kod_4 FROM kt_par)
        UNION
        SELECT p.kod_3, p.kod_4, p.pont FROM pg_temp.kb_pont p WHERE p.kod_3 IN (SELECT kod_3 FROM kt_par)
        UNION
        SELECT b.kod_3, b.kod_4, public.kavro_nev_pont(a.mag, a.forma, c.mag, c.forma)
          FROM pg_temp.kb_par b
          JOIN pg_temp.kb_3 a ON a.kod = b.kod_3
          JOIN pg_temp.kb_4 c ON c.kod = b.kod_4
         WHERE b.kod_4 IN (SELECT kod_4 FROM kt_par WHERE pont < pont_alja)
            OR b.kod_3 IN (SELECT kod_3 FROM kt_par WHERE pont < pont_alja);
    ANALYZE kt_verseny;

    -- A partner without a valid number that suits either partner as well as
    -- the pair does may be its counterpart, the other a branch.
    DELETE FROM kt_par t
     USING kt_verseny v, pg_temp.kn_ado3 x
     WHERE v.kod_4 = t.kod_4 AND v.kod_3 <> t.kod_3 AND x.kod = v.kod_3 AND NOT x.ervenyes AND v.pont >= t.pont;
    DELETE FROM kt_par t
     USING kt_verseny v, pg_temp.kn_ado4 y
     WHERE v.kod_3 = t.kod_3 AND v.kod_4 <> t.kod_4 AND y.kod = v.kod_4 AND NOT y.ervenyes AND v.pont >= t.pont;

    INSERT INTO public.kavro_biztos (partner_kod_4, partner_kod_3, nev_4, nev_3, pont, masodik, frissitve, adoszam)
        SELECT t.kod_4, t.kod_3, c.nev, a.nev, t.pont, greatest(m4.pont, m3.pont), p_frissitve, true
          FROM kt_par t
          JOIN pg_temp.kb_4 c ON c.kod = t.kod_4
          JOIN pg_temp.kb_3 a ON a.kod = t.kod_3
          LEFT JOIN (SELECT t4.kod_4, max(v.pont) AS pont FROM kt_par t4
                       JOIN kt_verseny v ON v.kod_4 = t4.kod_4 AND v.kod_3 <> t4.kod_3 GROUP BY t4.kod_4) m4
                 ON m4.kod_4 = t.kod_4
          LEFT JOIN (SELECT t3.kod_3, max(v.pont) AS pont FROM kt_par t3
                       JOIN kt_verseny v ON v.kod_3 = t3.kod_3 AND v.kod_4 <> t3.kod_4 GROUP BY t3.kod_3) m3
                 ON m3.kod_3 = t.kod_3;
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN n;
END
$$;
REVOKE EXECUTE ON FUNCTION public.kavro_biztos_adoszam_parok(timestamptz) FROM PUBLIC;
