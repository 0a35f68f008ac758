-- The item ranking: the best billing items for one logistics item.

-- Whether a billing item is paired already: a tetel_kodok row with both codes
-- set (kod_4 NULL or 0 pairs nobody). Inlined by the planner.
CREATE OR REPLACE FUNCTION public.kavro_tetel_parositva_3(p_kod_3 integer) RETURNS boolean
    LANGUAGE sql STABLE PARALLEL SAFE
BEGIN ATOMIC
    SELECT EXISTS (SELECT 1 FROM public.tetel_kodok k
                    WHERE k.kod_3 = p_kod_3 AND coalesce(k.kod_4, 0) <> 0);
END;

-- The candidates of logistics item p_kod_4, best first, p_db at most; each
-- with
--   pont       how well the words agree, 0..1 (the partner names' word
--              score on kavro_tetel_szavak: abbreviations, typos, words run
--              together or split, any order; quantities and article numbers
--              left out),
--   mennyiseg  how the quantities agree (kavro_tetel_egyezes): 2 the same,
--              1 one side writes a kind the other lacks, 0 another size,
--   mas_meret  for mennyiseg 0 the candidate's quantities that differ
--              ("6x25", "500 ml"): what the page shows as "más méret",
--   holtverseny  whether another candidate of the list is as good in both
--              (the order between them is the keys' trigram similarity).
-- The order: the quantities first (a candidate of another size never ranks
-- above one of the same size, nor one that lacks a quantity above one that
-- agrees), then pont, then the trigram similarity of the keys. A candidate
-- whose words agree less than 0.3 is no candidate.
-- The rough cut: the billing items nearest by trigrams of their keys
-- (kavro_tetel_kulcs: words and quantities), vagas of them; when none of
-- them agrees in quantities with a key near enough, the next 300
-- nearest too (the bounded fallback). All of them get the rough score (the
-- keys' distance, more for another quantity), and the best pontozott of it,
-- not paired, are scored word by word.
CREATE OR REPLACE FUNCTION public.kavro_tetel_javaslatok(p_kod_4 integer, p_db integer DEFAULT 5)
    RETURNS TABLE (kod integer, nev text, pont real, mennyiseg integer, mas_meret text, holtverseny boolean)
    LANGUAGE plpgsql STABLE PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    l_nev text;
    l_kulcs text;
    l_szavak text;
    l_menny text[];
    vagas constant integer := 60;
    pontozott constant integer := greatest(25, 5 * p_db);
BEGIN
    SELECT t.lang_0000040e INTO l_nev FROM public.tetel_4 t WHERE t.kod = p_kod_4;
    IF l_nev IS NULL OR btrim(l_nev) = '' THEN
        RETURN;
    END IF;
    l_kulcs := public.kavro_tetel_kulcs(l_nev);
    l_szavak := public.kavro_tetel_szavak(l_nev);
    l_menny := public.kavro_tetel_mennyisegek(l_nev);
    RETURN QUERY
    WITH elso AS (
        SELECT t.kod, t.lang_0000040e AS nev, public.kavro_tetel_bontas(t.lang_0000040e) AS b,
               public.kavro_tetel_kulcs(t.lang_0000040e) OPERATOR(public.<->) l_kulcs AS tav
          FROM public.tetel_3 t
         WHERE t.lang_0000040e IS NOT NULL
         ORDER BY public.kavro_tetel_kulcs(t.lang_0000040e) OPERATOR(public.<->) l_kulcs
         LIMIT vagas
    ), tobb AS (
        -- The bounded fallback, read only when the first cut holds no
        -- candidate of the same quantities whose keys are near.
        SELECT t.kod, t.lang_0000040e AS nev, public.kavro_tetel_bontas(t.lang_0000040e) AS b,
               public.kavro_tetel_kulcs(t.lang_0000040e) OPERATOR(public.<->) l_kulcs AS tav
          FROM public.tetel_3 t
         WHERE t.lang_0000040e IS NOT NULL
           AND NOT EXISTS (SELECT 1 FROM elso p
                            WHERE p.tav <= 0.6 AND coalesce(public.kavro_bontas_mennyisegek(p.b), '{}') = l_menny)
         ORDER BY public.kavro_tetel_kulcs(t.lang_0000040e) OPERATOR(public.<->) l_kulcs
         OFFSET vagas LIMIT 5 * vagas
    ), durva AS (
        -- The rough score: the keys' trigram distance, a quarter more for a
        -- quantity that differs; the best of it scored word by word. (Not the
        -- quantities first: an item of no shared kind of quantity "lacks"
        -- one, and the far ones would push the near-twins out.)
        SELECT x.*
          FROM (SELECT a.kod, a.nev, a.b, a.tav,
                       public.kavro_tetel_egyezes(l_menny, coalesce(public.kavro_bontas_mennyisegek(a.b), '{}')) AS e
                  FROM (SELECT * FROM elso UNION ALL SELECT * FROM tobb) a
                 WHERE NOT public.kavro_tetel_parositva_3(a.kod)) x
         ORDER BY x.tav + CASE WHEN x.e = 0 THEN 0.25 ELSE 0 END, x.kod
         LIMIT pontozott
    ), lista AS (
        SELECT d.kod, d.nev, public.kavro_mag_szopont(split_part(d.b, ' | ', 1), l_szavak)::real AS pont, d.e,
               coalesce(public.kavro_bontas_mennyisegek(d.b), '{}') AS m, (1 - d.tav)::real AS betu
          FROM durva d
    ), vegso AS (
        SELECT * FROM lista l WHERE l.pont >= 0.3
         ORDER BY l.e DESC, l.pont DESC, l.betu DESC, l.kod
         LIMIT p_db
    )
    SELECT l.kod, l.nev::text, l.pont, l.e, CASE WHEN l.e = 0 THEN public.kavro_tetel_mas_meret(l_menny, l.m) END,
           count(*) OVER (PARTITION BY l.e, l.pont) > 1
      FROM vegso l
     ORDER BY l.e DESC, l.pont DESC, l.betu DESC, l.kod;
END
$$;

-- Raised whenever the functions above change what they return.
CREATE OR REPLACE FUNCTION public.kavro_tetel_javaslat_verzio() RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 1;
