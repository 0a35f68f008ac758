-- The operator's own search among the billing items, when no candidate fits.

-- The words and quantities of an item's key (kavro_tetel_kulcs) as a word
-- index reads them: 'csavar', 'horg', 'x6x20', 'db100'.
CREATE OR REPLACE FUNCTION public.kavro_tetel_kulcs_szavak(nev text) RETURNS tsvector
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN array_to_tsvector(ARRAY(SELECT w FROM unnest(string_to_array(public.kavro_tetel_kulcs(nev), ' ')) AS w
                                WHERE w NOT IN ('', '|')));

-- The unpaired billing items the typed text p_szoveg names, scored against
-- logistics item p_kod_4 exactly as its candidates are (kavro_tetel_pontozas)
-- and in their order; p_db at most (1..200), columns as kavro_tetel_javaslatok
-- returns them. The text is read as the names are (kavro_tetel_bontas): each
-- typed word of three letters or more must begin a word of the name (a
-- shorter one must be one), each typed quantity must be one of its quantities
-- in any spelling ("1,5 l" finds "1500ml", "M6x20" finds "6 x 20"); a text of
-- digits alone also finds the item of that code.
-- Bounded as the partners' search: at most olvas items of the word index,
-- the pontozott of them whose names are nearest the typed text by trigrams
-- scored.
CREATE OR REPLACE FUNCTION public.kavro_tetel_kereses(p_szoveg text, p_kod_4 integer, p_db integer DEFAULT 50)
    RETURNS TABLE (kod integer, nev text, pont real, mennyiseg integer, mas_meret text, holtverseny boolean)
    LANGUAGE plpgsql STABLE PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
    -- A plan for the typed words, on the word index: a table scan that looks
    -- for olvas matches takes apart every name it passes (seconds for a rare
    -- pair of common words at a million items).
    SET plan_cache_mode = force_custom_plan
    SET enable_seqscan = off
AS $$
DECLARE
    olvas constant integer := 1000;
    l_db constant integer := least(greatest(coalesce(p_db, 50), 1), 200);
    pontozott constant integer := 2 * l_db;
    l_b text := public.kavro_tetel_bontas(coalesce(p_szoveg, ''));
    l_durva text := public.kavro_tetel_alap(coalesce(p_szoveg, ''));
    l_menny text[];
    l_kerdes tsquery;
    l_kod integer;
BEGIN
    -- The quantities as the keys write them ('ml1500', 'x6x20'), whole; the
    -- other parts of the key are words. The key holds letters and digits
    -- only; anything else is left out rather than read as a query.
    l_menny := ARRAY(SELECT translate(m, ':.', '')
                       FROM unnest(coalesce(public.kavro_bontas_mennyisegek(l_b), '{}')) AS m);
    SELECT string_agg(quote_literal(w) || CASE WHEN length(w) >= 3 AND NOT w = ANY (l_menny) THEN ':*' ELSE '' END,
                      ' & ')::tsquery
      INTO l_kerdes
      FROM unnest(string_to_array(public.kavro_bontas_kulcs(l_b), ' ')) AS w
     WHERE w ~ '^[[:alnum:]]+$';
    IF btrim(coalesce(p_szoveg, '')) ~ '^[0-9]{1,9}$' THEN
        l_kod := btrim(p_szoveg)::integer;
    END IF;
    IF l_kerdes IS NULL AND l_kod IS NULL THEN
        RETURN;
    END IF;
    RETURN QUERY
    WITH talalt AS MATERIALIZED (
        SELECT t.kod, t.lang_0000040e AS nev FROM public.tetel_3 t
         WHERE t.kod = l_kod AND NOT public.kavro_tetel_parositva_3(t.kod)
        UNION
        (SELECT t.kod, t.lang_0000040e FROM public.tetel_3 t
          WHERE l_kerdes IS NOT NULL AND public.kavro_tetel_kulcs_szavak(t.lang_0000040e) @@ l_kerdes
            AND NOT public.kavro_tetel_parositva_3(t.kod)
          LIMIT olvas)
    ), durva AS MATERIALIZED (
        SELECT h.kod FROM talalt h
         ORDER BY h.kod = l_kod DESC, public.similarity(public.kavro_tetel_alap(h.nev), l_durva) DESC, h.kod
         LIMIT pontozott
    ), lista AS (
        SELECT s.* FROM public.kavro_tetel_pontozas(p_kod_4, ARRAY(SELECT d.kod FROM durva d)) s
         ORDER BY s.mennyiseg DESC, s.pont DESC, s.betu DESC, s.kod
         LIMIT l_db
    )
    SELECT l.kod, l.nev, l.pont, l.mennyiseg, l.mas_meret,
           count(*) OVER (PARTITION BY l.mennyiseg, l.pont) > 1
      FROM lista l
     ORDER BY l.mennyiseg DESC, l.pont DESC, l.betu DESC, l.kod;
END
$$;

-- The search's word index (built in a minute or two at a million items).
SET maintenance_work_mem = '256MB';
CREATE INDEX IF NOT EXISTS tetel_3_kulcs_szo_idx ON public.tetel_3 USING gin (public.kavro_tetel_kulcs_szavak(lang_0000040e));

CALL pg_temp.kavro_jogot_ad(
    fuggvenyek => ARRAY['public.kavro_tetel_pontozas(integer, integer[])', 'public.kavro_tetel_kulcs_szavak(text)',
                        'public.kavro_tetel_kereses(text, integer, integer)']::regprocedure[]);
