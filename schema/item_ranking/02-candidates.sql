-- The item ranking: the best billing items for one logistics item.

-- How each billing item of p_kodok agrees with logistics item p_kod_4: the
-- one scoring of the candidates (kavro_tetel_javaslatok) and of the
-- operator's own search (kavro_tetel_kereses), so that an item found both
-- ways shows the same percentage and marks. Unordered, unfiltered: the caller
-- chooses. Columns as kavro_tetel_javaslatok's below, and betu, the keys'
-- trigram similarity (the order between equal scores).
CREATE OR REPLACE FUNCTION public.kavro_tetel_pontozas(p_kod_4 integer, p_kodok integer[])
    RETURNS TABLE (kod integer, nev text, pont real, mennyiseg integer, mas_meret text, betu real)
    LANGUAGE plpgsql STABLE PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    l_nev text;
    l_b text;
    l_szavak text;
    l_menny text[];
    l_kulcs text;
BEGIN
    IF cardinality(p_kodok) IS NOT DISTINCT FROM 0 OR p_kodok IS NULL THEN
        RETURN;
    END IF;
    SELECT t.lang_0000040e INTO l_nev FROM public.tetel_4 t WHERE t.kod = p_kod_4;
    IF l_nev IS NULL OR btrim(l_nev) = '' THEN
        RETURN;
    END IF;
    l_b := public.kavro_tetel_bontas(l_nev);
    l_szavak := split_part(l_b, ' | ', 1);
    l_menny := coalesce(public.kavro_bontas_mennyisegek(l_b), '{}');
    l_kulcs := public.kavro_bontas_kulcs(l_b);
    RETURN QUERY
    WITH bontott AS MATERIALIZED (
        -- Materialised: inlined, the name would be taken apart once a use.
        SELECT t.kod, t.lang_0000040e::text AS nev, public.kavro_tetel_bontas(t.lang_0000040e) AS b
          FROM (SELECT DISTINCT u.kod FROM unnest(p_kodok) AS u(kod)) u
          JOIN public.tetel_3 t ON t.kod = u.kod
         WHERE t.lang_0000040e IS NOT NULL
    ), reszek AS MATERIALIZED (
        SELECT x.kod, x.nev, x.b, coalesce(public.kavro_bontas_mennyisegek(x.b), '{}') AS m FROM bontott x
    ), pontok AS MATERIALIZED (
        SELECT r.*, public.kavro_tetel_egyezes(l_menny, r.m) AS e FROM reszek r
    )
    SELECT p.kod, p.nev, public.kavro_mag_szopont(split_part(p.b, ' | ', 1), l_szavak)::real, p.e,
           CASE WHEN p.e = 0 THEN public.kavro_tetel_mas_meret(l_menny, p.m) END,
           (1 - (public.kavro_bontas_kulcs(p.b) OPERATOR(public.<->) l_kulcs))::real
      FROM pontok p;
END
$$;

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
--              and in the claims below (the order between them is the
--              keys' trigram similarity).
-- The order: the quantities first (a candidate of another size never ranks
-- above one of the same size, nor one that lacks a quantity above one that
-- agrees), then pont, then the trigram similarity of the keys. Where that
-- order is in doubt (kavro_tetel_igenyek), a candidate that another
-- logistics item writes exactly goes after one of the same quantities that
-- nobody else claims. A candidate whose words agree less than 0.3 is no
-- candidate.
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
    l_menny text[];
    l_meret text;
    pontozott constant integer := greatest(25, 5 * p_db);
    -- The scored candidates, in the order of quantities, words, letters.
    j_kod integer[];
    j_nev text[];
    j_pont real[];
    j_e integer[];
    j_mas text[];
    j_betu real[];
    igenyelt boolean[];
    szabad integer;
BEGIN
    SELECT t.lang_0000040e INTO l_nev FROM public.tetel_4 t WHERE t.kod = p_kod_4;
    IF l_nev IS NULL OR btrim(l_nev) = '' THEN
        RETURN;
    END IF;
    l_kulcs := public.kavro_tetel_kulcs(l_nev);
    l_menny := public.kavro_tetel_mennyisegek(l_nev);
    l_meret := public.kavro_tetel_meret_kulcs(l_nev);
    WITH azonos AS (
        SELECT s.* FROM public.kavro_tetel_pontozas(p_kod_4, ARRAY(
                   SELECT d.kod FROM public.kavro_tetel_durva(l_kulcs, l_meret, l_menny, true, pontozott) d)) s
    ), tobb AS (
        SELECT s.* FROM public.kavro_tetel_pontozas(p_kod_4, ARRAY(
                   SELECT d.kod FROM public.kavro_tetel_durva(l_kulcs, l_meret, l_menny, false, pontozott) d
                    WHERE (SELECT count(*) FROM azonos a WHERE a.pont >= 0.3) < p_db
                      AND NOT EXISTS (SELECT 1 FROM azonos a WHERE a.kod = d.kod))) s
    ), lista AS MATERIALIZED ( -- scored once, read by each array below
        SELECT * FROM azonos UNION ALL SELECT * FROM tobb
    )
    SELECT array_agg(l.kod ORDER BY l.mennyiseg DESC, l.pont DESC, l.betu DESC, l.kod),
           array_agg(l.nev ORDER BY l.mennyiseg DESC, l.pont DESC, l.betu DESC, l.kod),
           array_agg(l.pont ORDER BY l.mennyiseg DESC, l.pont DESC, l.betu DESC, l.kod),
           array_agg(l.mennyiseg ORDER BY l.mennyiseg DESC, l.pont DESC, l.betu DESC, l.kod),
           array_agg(l.mas_meret ORDER BY l.mennyiseg DESC, l.pont DESC, l.betu DESC, l.kod),
           array_agg(l.betu ORDER BY l.mennyiseg DESC, l.pont DESC, l.betu DESC, l.kod)
      INTO j_kod, j_nev, j_pont, j_e, j_mas, j_betu
      FROM lista l WHERE l.pont >= 0.3;
    IF j_kod IS NULL THEN
        RETURN;
    END IF;
    igenyelt := public.kavro_tetel_igenyek(j_kod, j_pont, j_e, l_nev, p_kod_4, p_db);
    szabad := array_position(igenyelt, false);
    RETURN QUERY
    WITH sorok AS (
        SELECT u.kod, u.nev, u.pont, u.e, u.mas, u.betu, u.ig,
               -- A claimed candidate goes right after the first one of the
               -- same quantities that nobody else claims.
               CASE WHEN u.ig AND szabad IS NOT NULL THEN least(u.pont, j_pont[szabad]) ELSE u.pont END AS rend
          FROM unnest(j_kod, j_nev, j_pont, j_e, j_mas, j_betu, igenyelt) AS u(kod, nev, pont, e, mas, betu, ig)
    ), vegso AS (
        SELECT * FROM sorok s
         ORDER BY s.e DESC, s.rend DESC, s.ig, s.pont DESC, s.betu DESC, s.kod
         LIMIT p_db
    )
    SELECT l.kod, l.nev, l.pont, l.e, l.mas, count(*) OVER (PARTITION BY l.e, l.rend, l.ig, l.pont) > 1
      FROM vegso l
     ORDER BY l.e DESC, l.rend DESC, l.ig, l.pont DESC, l.betu DESC, l.kod;
END
$$;

-- Raised whenever the functions above change what they return.
CREATE OR REPLACE FUNCTION public.kavro_tetel_javaslat_verzio() RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 2;
