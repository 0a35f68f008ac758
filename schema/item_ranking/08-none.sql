-- The items' "no counterpart" band: logistics items that the billing side
-- surely lacks, computed in the items' band refresh from the work tables it
-- has built by then (both sides' words, each logistics item's scored
-- candidates), no ranking per item.
--
-- A logistics item is far when each of its candidates whose quantities
-- agree, or that lacks a quantity the item writes (or the other way), misses
-- a word of the item's name that some unpaired billing item writes exactly,
-- and it has at least one such candidate. The word is then one the billing
-- side knows (a brand, a variant) yet none of the products of these words and
-- this size carries it, not a slip of the item's own. A near-twin of another
-- size does not keep an item out; one that may be the same product with a
-- quantity left out does.

CREATE TABLE IF NOT EXISTS public.kavro_tetel_biztos_nincs (
    kod_4     integer     PRIMARY KEY,
    nev_4     text        NOT NULL,
    pont      real        NOT NULL, -- the best such candidate's word score, 0..1
    frissitve timestamptz NOT NULL
);

-- Whether some of the words (a logistics item's that the billing side
-- writes) has no counterpart in a billing item's words: not the same, not an
-- abbreviation, not one slip away (kavro_szo_pont at least 0.7).
CREATE OR REPLACE FUNCTION public.kavro_tetel_hianyzik(szavak text[], szavak_3 text) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    SELECT EXISTS (SELECT 1 FROM unnest(szavak) AS x
                    WHERE NOT EXISTS (SELECT 1 FROM unnest(string_to_array(szavak_3, ' ')) AS y
                                       WHERE y <> '' AND public.kavro_szo_pont(x, y) >= 0.7));
END;

-- Run by kavro_tetel_biztos_frissit while its work tables are there:
-- kavro_tetel_munka_3 / _4 (the unpaired items of each side, their words)
-- and kavro_tetel_lista (each logistics item's candidates, scored, with
-- their quantities' agreement), kavro_tetel_top (its first 5 in order). Returns the band's size.
CREATE OR REPLACE FUNCTION public.kavro_tetel_biztos_nincs_szamol() RETURNS bigint
    LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    n bigint;
BEGIN
    -- Asked first, so that a refresh tells only its steps.
    IF EXISTS (SELECT 1 FROM unnest(ARRAY['public.kavro_tetel_szo_3', 'public.kavro_tetel_ismert',
                                          'public.kavro_tetel_jelolt', 'public.kavro_tetel_tavol']) AS t
                WHERE to_regclass(t) IS NOT NULL) THEN
        DROP TABLE IF EXISTS public.kavro_tetel_szo_3, public.kavro_tetel_ismert, public.kavro_tetel_jelolt,
                             public.kavro_tetel_tavol;
    END IF;
    CREATE UNLOGGED TABLE public.kavro_tetel_szo_3 AS
    SELECT DISTINCT x AS szo
      FROM public.kavro_tetel_munka_3 m CROSS JOIN LATERAL unnest(string_to_array(m.szavak, ' ')) x
     WHERE x <> '';
    CREATE INDEX ON public.kavro_tetel_szo_3 (szo);
    ANALYZE public.kavro_tetel_szo_3;
    -- Each logistics item's words that the billing side writes.
    CREATE UNLOGGED TABLE public.kavro_tetel_ismert AS
    SELECT w.kod AS kod_4, w.nev AS nev_4, array_agg(DISTINCT x) AS szavak
      FROM public.kavro_tetel_munka_4 w CROSS JOIN LATERAL unnest(string_to_array(w.szavak, ' ')) x
     WHERE x <> '' AND EXISTS (SELECT 1 FROM public.kavro_tetel_szo_3 s WHERE s.szo = x)
     GROUP BY w.kod, w.nev;
    ANALYZE public.kavro_tetel_ismert;
    -- Words compared (kavro_szo_pont, as kavro_tetel_szavak_benne does) in
    -- the workers: first against the first candidate (in the ranking's order,
    -- so with agreeing quantities when any has them), then against all the
    -- candidates the refresh scored, then,
    -- for the items still far, against the 100 nearest keys of the same
    -- quantities and the 100 of all (a counterpart written in abbreviations
    -- may be beyond the 25 nearest when the 25 are near-twins).
    CREATE UNLOGGED TABLE public.kavro_tetel_jelolt AS
    SELECT i.kod_4, i.nev_4, i.szavak, j.pont
      FROM public.kavro_tetel_ismert i
           JOIN public.kavro_tetel_top e ON e.kod_4 = i.kod_4 AND e.hely = 1 AND e.mennyiseg >= 1
                                        AND public.kavro_tetel_hianyzik(i.szavak, e.szavak_3)
           CROSS JOIN LATERAL (
               SELECT max(l.pont) AS pont, bool_and(public.kavro_tetel_hianyzik(i.szavak, l.szavak_3)) AS tavol
                 FROM public.kavro_tetel_lista l
                WHERE l.kod_4 = i.kod_4 AND l.mennyiseg >= 1) j
     WHERE j.tavol;
    ANALYZE public.kavro_tetel_jelolt;
    CREATE UNLOGGED TABLE public.kavro_tetel_tavol AS
    SELECT j.kod_4, j.nev_4, j.pont
      FROM public.kavro_tetel_jelolt j
           JOIN public.kavro_tetel_munka_4 w ON w.kod = j.kod_4
     WHERE NOT EXISTS (SELECT 1
                         FROM (SELECT c.szavak FROM public.kavro_tetel_durva_munka(w.kulcs, w.meret, w.menny, true, 100) c
                               UNION ALL
                               SELECT c.szavak FROM public.kavro_tetel_durva_munka(w.kulcs, w.meret, w.menny, false, 100) c
                                WHERE c.e >= 1) c
                        WHERE NOT public.kavro_tetel_hianyzik(j.szavak, c.szavak));

    DELETE FROM public.kavro_tetel_biztos_nincs;
    INSERT INTO public.kavro_tetel_biztos_nincs (kod_4, nev_4, pont, frissitve)
    SELECT t.kod_4, t.nev_4, t.pont, now() FROM public.kavro_tetel_tavol t;
    GET DIAGNOSTICS n = ROW_COUNT;
    DROP TABLE public.kavro_tetel_szo_3, public.kavro_tetel_ismert, public.kavro_tetel_jelolt, public.kavro_tetel_tavol;
    RETURN n;
END
$$;

CALL pg_temp.kavro_jogot_ad(
    tablak => ARRAY['public.kavro_tetel_biztos_nincs']::regclass[],
    fuggvenyek => ARRAY['public.kavro_tetel_hianyzik(text[], text)']::regprocedure[],
    szol => false);
