-- The item ranking: the best billing items for one logistics item.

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
-- The rough cut (kavro_tetel_durva): the nearest keys among the billing
-- items of exactly the same quantities; when fewer than p_db of the best
-- pontozott of them have words that agree, also the nearest keys of all
-- billing items, for the candidates that lack a quantity or have another.
-- (Those rank below the ones of the same quantities anyway; as long as p_db
-- of these are candidates, the rest of the table need not be searched.) The
-- best pontozott of each search by the rough score are scored word by word.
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
    l_meret text;
    pontozott constant integer := greatest(25, 5 * p_db);
BEGIN
    SELECT t.lang_0000040e INTO l_nev FROM public.tetel_4 t WHERE t.kod = p_kod_4;
    IF l_nev IS NULL OR btrim(l_nev) = '' THEN
        RETURN;
    END IF;
    l_kulcs := public.kavro_tetel_kulcs(l_nev);
    l_szavak := public.kavro_tetel_szavak(l_nev);
    l_menny := public.kavro_tetel_mennyisegek(l_nev);
    l_meret := public.kavro_tetel_meret_kulcs(l_nev);
    RETURN QUERY
    WITH azonos AS (
        SELECT d.kod, d.nev, d.b, d.tav, d.e,
               public.kavro_mag_szopont(split_part(d.b, ' | ', 1), l_szavak)::real AS pont
          FROM public.kavro_tetel_durva(l_kulcs, l_meret, l_menny, true, pontozott) d
    ), tobb AS (
        SELECT d.kod, d.nev, d.b, d.tav, d.e,
               public.kavro_mag_szopont(split_part(d.b, ' | ', 1), l_szavak)::real AS pont
          FROM public.kavro_tetel_durva(l_kulcs, l_meret, l_menny, false, pontozott) d
         WHERE (SELECT count(*) FROM azonos a WHERE a.pont >= 0.3) < p_db
           AND NOT EXISTS (SELECT 1 FROM azonos a WHERE a.kod = d.kod)
    ), lista AS (
        SELECT d.kod, d.nev, d.pont, d.e, coalesce(public.kavro_bontas_mennyisegek(d.b), '{}') AS m,
               (1 - d.tav)::real AS betu
          FROM (SELECT * FROM azonos UNION ALL SELECT * FROM tobb) d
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
