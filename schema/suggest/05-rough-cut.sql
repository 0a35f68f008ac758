-- The rough cut: the names the look-ups found, cut by a rough score to the
-- few that kavro_javaslatok scores word by word.

-- The name as the rough score before the cut of kavro_javaslatok compares
-- it: lower case, accents folded, a written-out legal form in its short
-- spelling. Written out ("Betéti Társaság") a form outweighed a typo in the
-- trigram similarity, and namesakes spelt right with a short form pushed the
-- right name out of the names scored. Plain replacements, no pattern: this
-- runs for up to a thousand names a look-up. A sql function declared STABLE
-- like unaccent(), so that it is inlined where it is called.
CREATE OR REPLACE FUNCTION public.kavro_durva(nev text) RETURNS text
    LANGUAGE sql STABLE STRICT PARALLEL SAFE
RETURN replace(replace(replace(replace(replace(replace(replace(replace(replace(
           public.unaccent('public.unaccent'::regdictionary, lower(nev)),
           'zartkoruen mukodo reszvenytarsasag', 'zrt'), 'zartkoru mukodo reszvenytarsasag', 'zrt'),
           'nyilvanosan mukodo reszvenytarsasag', 'nyrt'), 'korlatolt felelossegu tarsasag', 'kft'),
           'beteti tarsasag', 'bt'), 'kozkereseti tarsasag', 'kkt'), 'kozhasznu tarsasag', 'kht'),
           'egyeni vallalkozo', 'ev'), 'reszvenytarsasag', 'rt');

-- A rough text of kavro_durva with the trade words in their one spelling, as
-- the score reads them: "budai kereskedelmi zrt." as "budai ker zrt."
-- Compared written out, "Buddai Ker." found a hundred names nearer by the
-- rough score than the right "Budai Kereskedelmi Zrt.", all with "Ker." as
-- written, and the cut left it unscored. Plain replacements again, the
-- longest spelling first, made here from the list of kavro_szakszavak so
-- that there is one list; replaced inside words too, on both names alike
-- ("Nyomdaipari" as "nyomdaip").
DO $$
DECLARE
    body text := 'durva';
    t record;
BEGIN
    FOR t IN SELECT d.key, d.value
               FROM jsonb_each_text(public.kavro_szakszavak()) AS d
              WHERE d.value ~ '^[a-z]' AND length(d.key) > length(d.value)
              ORDER BY length(d.key) DESC, d.key
    LOOP
        body := format('replace(%s, %L, %L)', body, t.key, t.value);
    END LOOP;
    EXECUTE format('CREATE OR REPLACE FUNCTION public.kavro_durva_szak(durva text) RETURNS text
                        LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
                    RETURN %s', body);
END
$$;

-- The rough cut of kavro_javaslatok: of the names given (p_kodok and p_nevek
-- alike ordered), the best p_db unpaired ones by a rough score: trigram
-- similarity of kavro_durva with p_durva, and p_bonus more when the last word
-- is the legal form p_forma (the score weighs the form as heavily: namesakes
-- with another form, spelt right, pushed a right one with a typo or an
-- abbreviation out). With p_szak, both texts read the trade words in their
-- one spelling (kavro_durva_szak), as the word look-ups need; without it
-- they are compared as written, as the look-up of the same words needs,
-- whose names all read alike so (there the spelling decides: "Ker. és
-- Szolg." before "Szolgáltató és Kereskedelmi" for "Ker. & Szolg."). The
-- names are sorted first and only then checked for a pair, until p_db
-- unpaired are found: most of the names read may be paired already. Best
-- first.
CREATE OR REPLACE FUNCTION public.kavro_durva_legjobbak(p_kodok integer[], p_nevek text[], p_durva text,
                                                        p_forma text, p_db integer, p_bonus double precision,
                                                        p_szak boolean)
    RETURNS integer[]
    LANGUAGE plpgsql STABLE
    SET plan_cache_mode = force_generic_plan
    SET jit = off
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    l_kodok integer[];
    l_durva text := CASE WHEN p_szak THEN public.kavro_durva_szak(p_durva) ELSE p_durva END;
BEGIN
    SELECT coalesce(array_agg(m.kod ORDER BY m.r DESC, m.kod), '{}')
      INTO l_kodok
      FROM (SELECT s.kod, s.r
              FROM (SELECT d.kod,
                           public.similarity(CASE WHEN p_szak THEN public.kavro_durva_szak(d.szoveg) ELSE d.szoveg END,
                                             l_durva)
                           + CASE WHEN replace(split_part(d.szoveg, ' ', -1), '.', '') = p_forma THEN p_bonus ELSE 0 END AS r
                      FROM (SELECT n.kod, public.kavro_durva(n.nev COLLATE "default") AS szoveg
                              FROM unnest(p_kodok, p_nevek) AS n(kod, nev)
                            OFFSET 0) d
                     ORDER BY r DESC, d.kod
                    OFFSET 0) s
             WHERE NOT EXISTS (SELECT 1 FROM public.partner_kodok k
                                WHERE k.partner_kod_3 = s.kod
                                  AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
             ORDER BY s.r DESC, s.kod
             LIMIT p_db) m;
    RETURN l_kodok;
END
$$;

-- The look-ups by word keys of kavro_javaslatok: the names several queries
-- find (NULL queries passed by), each query bounded to its share of
-- p_osszesen names, cut by kavro_durva_legjobbak to p_db: of one query its
-- best, of several each query's best in turns; empty when no query is left.
-- A query's groups (one word's spellings each, joined by &) are asked as
-- separate conditions on the index: it then steps through the names of one
-- group and skips ahead in the others, where as one condition it tested every
-- name of the rarest group against the whole query (half as fast where the
-- words are common). The statements are planned once per session: planned
-- for each query's own keys, the planning cost as much as the reading. The
-- plans read the word index for any query: kavro_jelolt_szavak's cost rules
-- out computing it for every name.
CREATE OR REPLACE FUNCTION public.kavro_durva_vagas(p_kerdesek tsquery[], p_osszesen integer, p_durva text,
                                                    p_forma text, p_db integer, p_bonus double precision)
    RETURNS integer[]
    LANGUAGE plpgsql STABLE
    SET plan_cache_mode = force_generic_plan
    SET max_parallel_workers_per_gather = 0
    -- A plan for any query is costed for thousands of names: compiling it
    -- (JIT) took longer than running it.
    SET jit = off
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    l_kerdesek tsquery[] := array_remove(p_kerdesek, NULL);
    l_resz integer;
    q tsquery;
    -- The groups are ORs of quoted keys of letters and digits: " & " in the
    -- query's text parts nothing but groups.
    g tsquery[];
    l_kodok integer[] := '{}';
    l_nevek text[] := '{}';
    k integer[];
    n text[];
    -- Where each query's names end in l_kodok and l_nevek.
    l_vegek integer[] := '{}';
    l_kezd integer := 1;
    l_talalt integer;
    l_kvota integer;
    -- With several queries that found names: each one's best, l_kvota places
    -- a query, 0 for a place left empty.
    l_sorok integer[] := '{}';
    v integer;
BEGIN
    IF coalesce(cardinality(l_kerdesek), 0) = 0 THEN
        RETURN '{}';
    END IF;
    l_resz := p_osszesen / cardinality(l_kerdesek);
    FOREACH q IN ARRAY l_kerdesek LOOP
        g := string_to_array(q::text, ' & ')::tsquery[];
        FOR i IN 5 .. cardinality(g) LOOP
            g[4] := g[4] && g[i];
        END LOOP;
        g := g[1:4];
        CASE cardinality(g)
            WHEN 1 THEN
                SELECT array_agg(p3.kod), array_agg(p3.nev::text) INTO k, n
                  FROM (SELECT p3.kod, p3.nev FROM public.partner_3 p3
                         WHERE public.kavro_nev_szavak(p3.nev) @@ g[1] AND p3.kod <> 0
                         LIMIT l_resz) p3;
            WHEN 2 THEN
                SELECT array_agg(p3.kod), array_agg(p3.nev::text) INTO k, n
                  FROM (SELECT p3.kod, p3.nev FROM public.partner_3 p3
                         WHERE public.kavro_nev_szavak(p3.nev) @@ g[1] AND public.kavro_nev_szavak(p3.nev) @@ g[2]
                           AND p3.kod <> 0
                         LIMIT l_resz) p3;
            WHEN 3 THEN
                SELECT array_agg(p3.kod), array_agg(p3.nev::text) INTO k, n
                  FROM (SELECT p3.kod, p3.nev FROM public.partner_3 p3
                         WHERE public.kavro_nev_szavak(p3.nev) @@ g[1] AND public.kavro_nev_szavak(p3.nev) @@ g[2]
                           AND public.kavro_nev_szavak(p3.nev) @@ g[3] AND p3.kod <> 0
                         LIMIT l_resz) p3;
            ELSE
                SELECT array_agg(p3.kod), array_agg(p3.nev::text) INTO k, n
                  FROM (SELECT p3.kod, p3.nev FROM public.partner_3 p3
                         WHERE public.kavro_nev_szavak(p3.nev) @@ g[1] AND public.kavro_nev_szavak(p3.nev) @@ g[2]
                           AND public.kavro_nev_szavak(p3.nev) @@ g[3] AND public.kavro_nev_szavak(p3.nev) @@ g[4]
                           AND p3.kod <> 0
                         LIMIT l_resz) p3;
        END CASE;
        l_kodok := l_kodok || k;
        l_nevek := l_nevek || n;
        l_vegek := l_vegek || cardinality(l_kodok);
    END LOOP;
    -- Several queries that found names: each keeps its best, and the places
    -- are filled in turns, the first of each query, then the second... Cut
    -- together, the queries with the longer words shared (a town the other
    -- name appends: "Vass Számítástechnikai Tatabánya") left no room for the
    -- right one, found by another. A query's share is what the others leave
    -- it, and a few more for names two of them found.
    SELECT count(*) INTO l_talalt
      FROM unnest(l_vegek) WITH ORDINALITY AS e(v, i)
     WHERE e.v > coalesce(l_vegek[e.i - 1], 0);
    IF l_talalt > 1 THEN
        l_kvota := least(p_db, (p_db + l_talalt - 1) / l_talalt + 2);
        FOREACH v IN ARRAY l_vegek LOOP
            IF v >= l_kezd THEN
                k := public.kavro_durva_legjobbak(l_kodok[l_kezd:v], l_nevek[l_kezd:v], p_durva, p_forma, l_kvota, p_bonus, true);
                l_sorok := l_sorok || k || array_fill(0, ARRAY[l_kvota - cardinality(k)]);
            END IF;
            l_kezd := v + 1;
        END LOOP;
        RETURN ARRAY(SELECT x.kod
                       FROM (SELECT u.kod, min(((u.i - 1) % l_kvota) * cardinality(l_sorok) + u.i) AS sor
                               FROM unnest(l_sorok) WITH ORDINALITY AS u(kod, i)
                              WHERE u.kod <> 0 GROUP BY u.kod) x
                      ORDER BY x.sor
                      LIMIT p_db);
    END IF;
    SELECT array_agg(x.kod), array_agg(x.nev)
      INTO l_kodok, l_nevek
      FROM (SELECT DISTINCT u.kod, u.nev FROM unnest(l_kodok, l_nevek) AS u(kod, nev)) x;
    RETURN public.kavro_durva_legjobbak(l_kodok, l_nevek, p_durva, p_forma, p_db, p_bonus, true);
END
$$;
