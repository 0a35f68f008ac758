-- Competing claims in the item ranking: a billing item that another
-- logistics item writes exactly (the same words, the same quantities) is
-- more likely that one's than a look-alike that nobody else writes so. A
-- logistics name that leaves out its brand meets every brand's item of the
-- product equally; the brands whose own logistics item is there are theirs.

-- What an exact match of a name shares with it, for an index lookup: the
-- quantities, then the first three letters of each word, sorted, each once
-- ("db:20 ml:35000 | bos ero kek sze"). A word cut short keeps three letters
-- or more, so most exact matches share it; one with a slip in the first
-- three letters is not found (and claims nothing).
CREATE OR REPLACE FUNCTION public.kavro_bontas_torzs(bontas text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN split_part(bontas, ' | ', 2) || ' | '
       || array_to_string(ARRAY(SELECT DISTINCT left(rtrim(w, '.'), 3) FROM unnest(string_to_array(split_part(bontas, ' | ', 1), ' ')) AS w
                                 WHERE w <> '' ORDER BY 1), ' ');

CREATE OR REPLACE FUNCTION public.kavro_tetel_torzs(nev text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN public.kavro_bontas_torzs(public.kavro_tetel_bontas(nev));

-- The logistics items by it.
SET maintenance_work_mem = '256MB';
CREATE INDEX IF NOT EXISTS tetel_4_torzs_idx ON public.tetel_4 (public.kavro_tetel_torzs(lang_0000040e));
ANALYZE public.tetel_4;

-- Whether a billing item (p_bontas: its name taken apart, kavro_tetel_bontas)
-- is claimed by an unpaired logistics item other than p_kod_4: one whose
-- quantities are the same, each of whose words has a counterpart in the
-- billing item's and the reverse (kavro_tetel_szavak_egyeznek), and whose
-- words score at least p_pont with it. Looked for among those of the same
-- kavro_bontas_torzs.
CREATE OR REPLACE FUNCTION public.kavro_tetel_mas_igenyli(p_bontas text, p_kod_4 integer, p_pont real)
    RETURNS boolean
    LANGUAGE plpgsql STABLE PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    l_torzs text := public.kavro_bontas_torzs(p_bontas);
    l_szavak text := split_part(p_bontas, ' | ', 1);
    l_menny text[] := coalesce(public.kavro_bontas_mennyisegek(p_bontas), '{}');
BEGIN
    RETURN EXISTS (
        SELECT 1
          FROM (SELECT t.kod, public.kavro_tetel_bontas(t.lang_0000040e) AS b
                  FROM public.tetel_4 t
                 WHERE public.kavro_tetel_torzs(t.lang_0000040e) = l_torzs) o
         WHERE o.kod <> p_kod_4
           AND coalesce(public.kavro_bontas_mennyisegek(o.b), '{}') = l_menny
           AND public.kavro_tetel_szavak_egyeznek(split_part(o.b, ' | ', 1), l_szavak)
           AND public.kavro_mag_szopont(split_part(o.b, ' | ', 1), l_szavak) >= p_pont
           AND NOT EXISTS (SELECT 1 FROM public.tetel_kodok k
                            WHERE k.kod_4 = o.kod AND coalesce(k.kod_3, 0) <> 0));
END
$$;

-- Which of a ranked list's candidates (billing items p_kod with their word
-- scores and quantity agreements, best first, for logistics item p_kod_4 of
-- name p_nev_4) another logistics item claims (kavro_tetel_mas_igenyli),
-- read where the order is in doubt:
--   at the top, when the first one holds every word of the logistics name
--   and more (a brand the name leaves out): from the first one while they
--   have its quantities and words within 0.2 of it, until one that nobody
--   claims and those as good as it; when the first one is the name's own
--   exact match (every word met in full), only if another is as good, and
--   then only those (another logistics item of the same words claims it no
--   more than this one does).
--   When none of those read is free, the top stays as it is.
--   at the cut after p_db, when candidates as good as the last one listed
--   are left out and they hold every word of the name and more: those
--   claimed make room for those that are not.
-- Ten read at most in each place.
CREATE OR REPLACE FUNCTION public.kavro_tetel_igenyek(p_kod integer[], p_pont real[], p_e integer[], p_nev_4 text,
                                                      p_kod_4 integer, p_db integer)
    RETURNS boolean[]
    LANGUAGE plpgsql STABLE PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    n integer := cardinality(p_kod);
    r boolean[] := array_fill(false, ARRAY[greatest(n, 1)]);
    olvasott boolean[] := array_fill(false, ARRAY[greatest(n, 1)]);
    b text[];
    szavak text;
    elso text;
    holtverseny boolean;
    tobb boolean;
    pontos boolean;
    szabad integer;
    db integer := 0;
    i integer;
BEGIN
    IF n < 2 THEN
        RETURN r;
    END IF;
    -- The names taken apart, as the scoring did, each when first needed.
    b := array_fill(NULL::text, ARRAY[n]);
    -- Whether the first one holds every word of the name and more (tobb),
    -- whether it is the name's exact match with every word met in full
    -- (pontos), whether another is as good.
    holtverseny := p_e[2] = p_e[1] AND p_pont[2] = p_pont[1];
    IF p_e[1] = 2 AND p_pont[1] >= 1 THEN
        pontos := true; -- every word met in full
        tobb := false;
    ELSE
        b[1] := (SELECT public.kavro_tetel_bontas(t.lang_0000040e) FROM public.tetel_3 t WHERE t.kod = p_kod[1]);
        szavak := public.kavro_tetel_szavak(p_nev_4);
        elso := split_part(b[1], ' | ', 1);
        -- Holding more needs more words.
        tobb := cardinality(string_to_array(elso, ' ')) > cardinality(string_to_array(szavak, ' '))
                AND public.kavro_tetel_szavak_benne(szavak, elso)
                AND NOT public.kavro_tetel_szavak_benne(elso, szavak);
        pontos := false;
    END IF;
    IF (pontos AND holtverseny) OR tobb THEN
        FOR i IN 1 .. least(n, 10) LOOP
            EXIT WHEN p_e[i] <> p_e[1] OR p_pont[i] < p_pont[1] - CASE WHEN pontos THEN 0 ELSE 0.2 END
                      OR p_pont[i] < p_pont[szabad];
            b[i] := coalesce(b[i], (SELECT public.kavro_tetel_bontas(t.lang_0000040e) FROM public.tetel_3 t WHERE t.kod = p_kod[i]));
            r[i] := public.kavro_tetel_mas_igenyli(b[i], p_kod_4, p_pont[i]);
            olvasott[i] := true;
            IF NOT r[i] AND szabad IS NULL THEN
                szabad := i;
            END IF;
        END LOOP;
        IF szabad IS NULL THEN
            r := array_fill(false, ARRAY[n]);
        END IF;
    END IF;
    IF n > p_db AND p_e[p_db + 1] = p_e[p_db] AND p_pont[p_db + 1] = p_pont[p_db] THEN
        b[p_db] := coalesce(b[p_db], (SELECT public.kavro_tetel_bontas(t.lang_0000040e) FROM public.tetel_3 t
                                       WHERE t.kod = p_kod[p_db]));
        szavak := coalesce(szavak, public.kavro_tetel_szavak(p_nev_4));
    END IF;
    IF n > p_db AND p_e[p_db + 1] = p_e[p_db] AND p_pont[p_db + 1] = p_pont[p_db]
       AND cardinality(string_to_array(split_part(b[p_db], ' | ', 1), ' ')) > cardinality(string_to_array(szavak, ' '))
       AND public.kavro_tetel_szavak_benne(szavak, split_part(b[p_db], ' | ', 1))
       AND NOT public.kavro_tetel_szavak_benne(split_part(b[p_db], ' | ', 1), szavak) THEN
        FOR i IN 1 .. least(n, p_db + 10) LOOP
            CONTINUE WHEN p_e[i] <> p_e[p_db] OR p_pont[i] <> p_pont[p_db] OR olvasott[i];
            EXIT WHEN db >= 10;
            b[i] := coalesce(b[i], (SELECT public.kavro_tetel_bontas(t.lang_0000040e) FROM public.tetel_3 t WHERE t.kod = p_kod[i]));
            r[i] := public.kavro_tetel_mas_igenyli(b[i], p_kod_4, p_pont[i]);
            db := db + 1;
        END LOOP;
    END IF;
    RETURN r;
END
$$;

CALL pg_temp.kavro_jogot_ad(
    fuggvenyek => ARRAY['public.kavro_bontas_torzs(text)', 'public.kavro_tetel_torzs(text)',
                        'public.kavro_tetel_mas_igenyli(text, integer, real)',
                        'public.kavro_tetel_igenyek(integer[], real[], integer[], text, integer, integer)']::regprocedure[],
    szol => false);
