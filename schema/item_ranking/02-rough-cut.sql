-- The rough cut of the item ranking: which billing items of the whole table
-- are worth a word-by-word score for one logistics item.

-- Whether a billing item is paired already: a tetel_kodok row with both codes
-- set (kod_4 NULL or 0 pairs nobody). Inlined by the planner.
CREATE OR REPLACE FUNCTION public.kavro_tetel_parositva_3(p_kod_3 integer) RETURNS boolean
    LANGUAGE sql STABLE PARALLEL SAFE
BEGIN ATOMIC
    SELECT EXISTS (SELECT 1 FROM public.tetel_kodok k
                    WHERE k.kod_3 = p_kod_3 AND coalesce(k.kod_4, 0) <> 0);
END;

-- A name's quantities as one key, as kavro_tetel_bontas writes them after its
-- ' | ' ("ml:500 x:6x20"; '' when it has none): two items agree in all their
-- quantities exactly when their keys are equal. The index of the rough cut
-- leads with it.
CREATE OR REPLACE FUNCTION public.kavro_tetel_meret_kulcs(nev text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN split_part(public.kavro_tetel_bontas(nev), ' | ', 2);

-- The candidates the rough cut offers for a logistics item whose key
-- (kavro_tetel_kulcs) is p_kulcs and whose quantities are p_menny (their key
-- p_meret), at most p_db, unpaired, best first by the rough score; each with
-- its name taken apart (b), the keys' trigram distance (tav) and how the
-- quantities agree (e, kavro_tetel_egyezes).
--   p_azonos true: the 60 nearest keys among the billing items of exactly
--     these quantities (the index's first column narrows the search to them,
--     so a far key costs what a near one does), the p_db nearest unpaired;
--   p_azonos false: the 60 nearest keys of all billing items, the rough
--     score being the distance, a quarter more for a quantity that differs
--     (not the quantities first: an item of no shared kind of quantity
--     "lacks" one, and the far ones would push the near-twins out).
-- The nearest 60 are taken before the paired ones are left out, so that a
-- table mostly paired does not lengthen the search.
CREATE OR REPLACE FUNCTION public.kavro_tetel_durva(p_kulcs text, p_meret text, p_menny text[], p_azonos boolean,
                                                     p_db integer)
    RETURNS TABLE (kod integer, nev text, b text, tav real, e integer)
    LANGUAGE plpgsql STABLE PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    vagas constant integer := 60;
BEGIN
    IF p_azonos THEN
        -- Only the unpaired ones kept, nearest first as the search gives
        -- them, and ten more for those as near as the last (the code decides
        -- between them), are taken apart (a name takes some 30 µs).
        RETURN QUERY
        SELECT d.kod, d.nev, d.b, public.kavro_bontas_kulcs(d.b) OPERATOR(public.<->) p_kulcs, 2
          FROM (SELECT c.kod, c.nev, public.kavro_tetel_bontas(c.nev) AS b
                  FROM (SELECT t.kod, t.lang_0000040e::text AS nev
                          FROM public.tetel_3 t
                         WHERE public.kavro_tetel_meret_kulcs(t.lang_0000040e) = p_meret
                         ORDER BY public.kavro_tetel_kulcs(t.lang_0000040e) OPERATOR(public.<->) p_kulcs
                         LIMIT vagas) c
                 WHERE NOT public.kavro_tetel_parositva_3(c.kod)
                 LIMIT p_db + 10) d
         ORDER BY 4, 1
         LIMIT p_db;
    ELSE
        RETURN QUERY
        SELECT x.kod, x.nev, x.b, x.tav, x.e
          FROM (SELECT c.kod, c.nev, c.b, public.kavro_bontas_kulcs(c.b) OPERATOR(public.<->) p_kulcs AS tav,
                       public.kavro_tetel_egyezes(p_menny, coalesce(public.kavro_bontas_mennyisegek(c.b), '{}')) AS e
                  FROM (SELECT t.kod, t.lang_0000040e::text AS nev, public.kavro_tetel_bontas(t.lang_0000040e) AS b
                          FROM public.tetel_3 t
                         WHERE t.lang_0000040e IS NOT NULL
                         ORDER BY public.kavro_tetel_kulcs(t.lang_0000040e) OPERATOR(public.<->) p_kulcs
                         LIMIT vagas) c
                 WHERE NOT public.kavro_tetel_parositva_3(c.kod)) x
         ORDER BY x.tav + CASE WHEN x.e = 0 THEN 0.25 ELSE 0 END, x.kod
         LIMIT p_db;
    END IF;
END
$$;

-- The same rough cut over the work table of the items' band refresh
-- (kavro_tetel_biztos_frissit): every unpaired billing item taken apart
-- once (kod, nev, szavak, meret, kulcs, menny), its index on the plain
-- columns, so that a million look-ups neither take the names apart again nor
-- pass over paired items. The p_db nearest by the same rules as
-- kavro_tetel_durva, with the words (szavak) in place of the name taken
-- apart. A function rather than a join: the refresh runs it in parallel
-- workers, which a subquery with a LIMIT of its own would not.
CREATE OR REPLACE FUNCTION public.kavro_tetel_durva_munka(p_kulcs text, p_meret text, p_menny text[], p_azonos boolean,
                                                           p_db integer)
    RETURNS TABLE (kod integer, nev text, szavak text, tav real, e integer)
    LANGUAGE plpgsql STABLE PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF p_azonos THEN
        RETURN QUERY
        SELECT c.kod, c.nev, c.szavak, c.tav, 2
          FROM (SELECT m.kod, m.nev, m.szavak, m.kulcs OPERATOR(public.<->) p_kulcs AS tav
                  FROM public.kavro_tetel_munka_3 m
                 WHERE m.meret = p_meret
                 ORDER BY m.kulcs OPERATOR(public.<->) p_kulcs
                 LIMIT p_db + 10) c
         ORDER BY 4, 1
         LIMIT p_db;
    ELSE
        RETURN QUERY
        SELECT x.kod, x.nev, x.szavak, x.tav, x.e
          FROM (SELECT m.kod, m.nev, m.szavak, m.kulcs OPERATOR(public.<->) p_kulcs AS tav,
                       public.kavro_tetel_egyezes(p_menny, m.menny) AS e
                  FROM public.kavro_tetel_munka_3 m
                 ORDER BY m.kulcs OPERATOR(public.<->) p_kulcs
                 LIMIT 60) x
         ORDER BY x.tav + CASE WHEN x.e = 0 THEN 0.25 ELSE 0 END, x.kod
         LIMIT p_db;
    END IF;
END
$$;
