-- The keys the look-ups of kavro_javaslatok read through the indexes: the tax
-- number's first 8 digits, the name keys of the same words, the typo-tolerant
-- word keys and the queries asked of them.

-- The first 8 digits of a tax number (the taxpayer's own number), NULL when it
-- has fewer. For the optional tax number columns; an index on
-- kavro_adoszam8(<column>) keeps their look-up fast on large tables.
CREATE OR REPLACE FUNCTION public.kavro_adoszam8(adoszam text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    SELECT CASE WHEN length(d) >= 8 THEN left(d, 8) END
  FROM (SELECT regexp_replace(adoszam, '[^0-9]', '', 'g') AS d) s;
END;

-- Keys for finding names made of the same words fast, without comparing
-- trigrams: the core's words (without "és"), sorted, each once:
--   '=' words '|' legal form   the same words and legal form
--   '~' words                  the same words
--   '~' words but one          for three words or more, once for each word left out
-- Two names share a '~' key when they have the same words in any order, or
-- when the longer one has three words or more and they differ in one word:
-- one spelt otherwise (a typo), one missing or one more. Names of two words
-- with a typo in one do not meet here; the trigram search finds them.
-- Its cost is declared high for the reason kavro_jelolt_szavak's is: the
-- look-ups by key are planned once per session, for any keys, and must read
-- the index rather than compute the keys for every name.
CREATE OR REPLACE FUNCTION public.kavro_jelolt_kulcsok(jelolt text) RETURNS text[]
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE COST 10000
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    w text[];
    n integer;
    forma text := coalesce(public.kavro_jelolt_forma(jelolt), '');
    k text[];
BEGIN
    SELECT array_agg(DISTINCT x ORDER BY x) INTO w
      FROM unnest(string_to_array(replace(public.kavro_jelolt_mag(jelolt), '.', ''), ' ')) AS x
     WHERE x NOT IN ('es', '');
    n := coalesce(array_length(w, 1), 0);
    IF n = 0 THEN
        RETURN ARRAY['=' || forma];
    END IF;
    k := ARRAY['=' || array_to_string(w, ' ') || '|' || forma, '~' || array_to_string(w, ' ')];
    IF n >= 3 THEN
        FOR i IN 1 .. n LOOP
            k := k || ('~' || array_to_string(w[1:i - 1] || w[i + 1:n], ' '));
        END LOOP;
    END IF;
    RETURN k;
END
$$;

CREATE OR REPLACE FUNCTION public.kavro_nev_kulcsok(nev text) RETURNS text[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN public.kavro_jelolt_kulcsok(public.kavro_nev_jelolt(nev));

-- Typo-tolerant word keys of a marked name, for finding names whose words are
-- each spelt about alike (a tsvector, so that one GIN index answers "every
-- word, in any of its spellings"). For each word of the core (without "és"):
--   x<word>          the word itself, and the word run together with the next one
--   d<word>          the word itself and the word with one letter left out, for
--                    each letter (words of four letters or more): two words one
--                    slip apart (a letter missing, added, wrong or two swapped)
--                    share a d key (the deletion neighbourhood: one set of keys
--                    on both sides keeps a query's keys few); the same for the
--                    word run together with the next one, so that a query word
--                    that writes them as one, with a slip, meets them
--   p<3 letters>, p<4 letters>   the word's beginning, met by an abbreviation
--   a<3 letters>, a<4 letters>   for an abbreviation (a word marked with a
--                    period): its beginning, met by the full words it may stand for
-- kavro_szo_kerdes builds the matching query from the other name's words.
-- Its cost is declared high so that the planner never reads the table
-- computing it for every name (a LIMIT over a query it thinks many names
-- match made it choose that: seconds on a million names) but uses the index.
CREATE OR REPLACE FUNCTION public.kavro_jelolt_szavak(jelolt text) RETURNS tsvector
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE COST 10000
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    w text[];
    n integer;
    x text;
    y text;
    lex text[] := '{}';
BEGIN
    w := array_remove(array_remove(string_to_array(public.kavro_jelolt_mag(jelolt), ' '), 'es'), '');
    n := coalesce(array_length(w, 1), 0);
    FOR i IN 1 .. n LOOP
        x := rtrim(w[i], '.');
        CONTINUE WHEN x = '';
        IF right(w[i], 1) = '.' THEN
            lex := lex || ('a' || left(x, 3)) || ('a' || left(x, 4));
        END IF;
        lex := lex || ('x' || x) || ('d' || x);
        IF i < n THEN
            y := x || rtrim(w[i + 1], '.');
            lex := lex || ('x' || y);
            -- The two run together as the other name may write them, with a
            -- slip: their d keys meet a query word one slip from them.
            lex := lex || ('d' || y);
            FOR j IN 1 .. length(y) LOOP
                lex := lex || ('d' || overlay(y PLACING '' FROM j FOR 1));
            END LOOP;
        END IF;
        IF length(x) >= 3 THEN
            lex := lex || ('p' || left(x, 3)) || ('p' || left(x, 4));
        END IF;
        IF length(x) >= 4 THEN
            FOR j IN 1 .. length(x) LOOP
                lex := lex || ('d' || overlay(x PLACING '' FROM j FOR 1));
            END LOOP;
        END IF;
    END LOOP;
    IF n = 0 THEN
        RETURN ''::tsvector;
    END IF;
    RETURN array_to_tsvector(lex);
END
$$;

CREATE OR REPLACE FUNCTION public.kavro_nev_szavak(nev text) RETURNS tsvector
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN public.kavro_jelolt_szavak(public.kavro_nev_jelolt(nev));

-- A word's d keys as kavro_jelolt_szavak writes them: the word itself and,
-- for four letters or more, the word with each one letter left out.
CREATE OR REPLACE FUNCTION public.kavro_d_kulcsok(x text) RETURNS text[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    SELECT ARRAY['d' || x] || CASE WHEN length(x) >= 4
                               THEN ARRAY(SELECT 'd' || overlay(x PLACING '' FROM j FOR 1)
                                            FROM generate_series(1, length(x)) AS j)
                               ELSE '{}'::text[] END;
END;

-- The spellings one word of a core (w[i], words without "es") asks for in
-- the word keys of kavro_jelolt_szavak, as one group of a tsquery: itself,
-- with a letter left out, the beginning an abbreviation stands for, the
-- abbreviations that could stand for it or begin as it does, run together
-- with a neighbour as it is, split before a trade word it ends with. A trade
-- word in its one spelling ("szolg") also asks for its full spellings with a
-- slip (a "Szolgáltaató" keeps its own spelling in the other name), and with
-- its neighbour as one word ("Textil Ip." - "Textilipari"); an abbreviation
-- for the trade words whose full spelling it begins ("Kereske." for "ker"),
-- as the score compares them. Without hibaval, the trade word's full
-- spellings with a slip are left out: some 30 keys for each trade word, the
-- commonest words of all, and each key is checked for every name the other
-- words find. NULL for an empty word.
CREATE OR REPLACE FUNCTION public.kavro_szo_csoport(w text[], i integer, hibaval boolean DEFAULT true) RETURNS text
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    n integer := cardinality(w);
    x text := rtrim(w[i], '.');
    u text;
    v text;
    f text;
    alt text[];
    teljes constant jsonb := public.kavro_szakszo_teljes();
BEGIN
    IF x = '' THEN
        RETURN NULL;
    END IF;
    -- Its d keys: every word has a d key of itself beside its x key, which
    -- asks for nothing more. A trade word in its one spelling ("szolg")
    -- without its deletions: the normalising gives that spelling to every
    -- name that writes the word right, so each deletion stood for as many
    -- names as the word itself, and the other name's slips in the word keep
    -- its full spelling, asked for below.
    alt := CASE WHEN teljes ? x THEN ARRAY['d' || x] ELSE public.kavro_d_kulcsok(x) END;
    IF length(x) >= 3 THEN
        -- Abbreviations that may stand for it, or begin as this one does;
        -- a trade word's short form ("ker") for those of its full spelling
        -- ("Kereske.").
        alt := alt || ('a' || left(x, 3)) || ('a' || left(x, 4));
    END IF;
    IF right(w[i], 1) = '.' AND length(x) <= 4 THEN
        alt := alt || ('p' || left(x, 4));
    END IF;
    IF right(w[i], 1) = '.' THEN
        IF length(x) >= 3 THEN
            alt := alt || ARRAY(SELECT p || t.key
                                  FROM jsonb_each_text(teljes) AS t, unnest(ARRAY['x', 'd']) AS p
                                 WHERE EXISTS (SELECT 1 FROM unnest(string_to_array(t.value, ' ')) AS g
                                                WHERE g LIKE x || '%'));
        END IF;
    END IF;
    FOREACH f IN ARRAY CASE WHEN hibaval THEN coalesce(string_to_array(teljes ->> x, ' '), '{}') ELSE '{}' END LOOP
        alt := alt || public.kavro_d_kulcsok(f);
    END LOOP;
    -- A trade word written out with a slip ("Éíptőipari"): the normalising
    -- cannot bring it to its one spelling, which the other name's keys hold.
    IF NOT teljes ? x AND right(w[i], 1) <> '.' AND length(x) >= 6 THEN
        alt := alt || ARRAY(SELECT 'd' || t.key
                              FROM jsonb_each_text(teljes) AS t, unnest(string_to_array(t.value, ' ')) AS g
                             WHERE abs(length(g) - length(x)) <= 1
                               AND (left(g, 1) = left(x, 1) OR right(g, 1) = right(x, 1))
                               AND public.kavro_elteres(x, g) = 1);
    END IF;
    -- A word that ends with a trade word's full spelling, as the other name
    -- may write the two apart ("Húsipari" - "Hús Ipari").
    alt := alt || ARRAY(SELECT 'x' || left(x, length(x) - length(g)) || t.key
                          FROM jsonb_each_text(teljes) AS t, unnest(string_to_array(t.value, ' ')) AS g
                         WHERE length(x) > length(g) + 2 AND right(x, length(g)) = g);
    FOR k IN greatest(i - 1, 1) .. least(i, n - 1) LOOP
        u := rtrim(w[k], '.');
        v := rtrim(w[k + 1], '.');
        alt := alt || ('x' || u || v);
        FOREACH f IN ARRAY coalesce(string_to_array(teljes ->> v, ' '), '{}') LOOP
            alt := alt || ('d' || u || f);
        END LOOP;
    END LOOP;
    -- The keys hold letters and digits only: quoting them is enough. A
    -- longer abbreviation asks for the words that begin with all of it, and
    -- for two words run together that do ("Békéscsabaiforg." for
    -- "Békéscsabai Forgalmazó"): the four letters of its beginning alone
    -- stand for thousands of names (a town's), read in the table's order.
    RETURN '(' || (SELECT string_agg(DISTINCT quote_literal(a), ' | ') FROM unnest(alt) AS a)
               || CASE WHEN right(w[i], 1) = '.' AND length(x) > 4 THEN ' | ' || quote_literal('x' || x) || ':*' ELSE '' END
               || ')';
END
$$;

-- The words of a core as kavro_szo_csoport and kavro_osszeirt_csoport ask for
-- them: without "es", eight at most.
CREATE OR REPLACE FUNCTION public.kavro_kerdes_szavai(jelolt text) RETURNS text[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN (array_remove(array_remove(string_to_array(public.kavro_jelolt_mag(jelolt), ' '), 'es'), ''))[1:8];

-- The groups of kavro_szo_csoport of every word of a core, in order.
CREATE OR REPLACE FUNCTION public.kavro_szo_csoportok(w text[], hibaval boolean DEFAULT true) RETURNS text[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    SELECT ARRAY(SELECT public.kavro_szo_csoport(w, i, hibaval) FROM generate_series(1, cardinality(w)) AS i ORDER BY i);
END;

-- The groups joined into one query, every group required, the kihagy-th
-- (and the next kihagy_db - 1) left out. NULL when no group is left.
CREATE OR REPLACE FUNCTION public.kavro_csoportok_kerdes(csoportok text[], kihagy integer DEFAULT 0,
                                                         kihagy_db integer DEFAULT 1) RETURNS tsquery
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN nullif(array_to_string(csoportok[:kihagy - 1] || csoportok[kihagy + kihagy_db:], ' & '), '')::tsquery;

-- The query for kavro_jelolt_szavak that a name's words ask: for each word one
-- group of its spellings (kavro_szo_csoport), every group required; with
-- kihagy > 0, the kihagy-th word's group left out (a word one name has and
-- the other has not). NULL when no word is left.
CREATE OR REPLACE FUNCTION public.kavro_szo_kerdes(jelolt text, kihagy integer DEFAULT 0) RETURNS tsquery
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN public.kavro_csoportok_kerdes(public.kavro_szo_csoportok(public.kavro_kerdes_szavai(jelolt)), kihagy);

-- The group for the names that write the k-th and next word of a core as one
-- word with a slip (the d keys of the two run together meet the other name's
-- word and its deletions: "Pinntér Attila" - "PintérAttila"), in the other
-- order ("Béla Vass" - "Vassbéla"), or with an abbreviation second, every word
-- the two begin ("Vitahold Káv." - "VitaholdKávépörkölő"); asked together
-- with every other word's group. Apart from the groups of kavro_szo_csoport,
-- which hold the two run together only as they are: two common words (a
-- trade, a town) run together stand for thousands of names whose keys hold
-- them as neighbours, and their deletions in every group made each look-up
-- half as slow again. NULL when there is no k-th pair.
CREATE OR REPLACE FUNCTION public.kavro_osszeirt_csoport(w text[], k integer) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    SELECT '(' || (SELECT string_agg(DISTINCT quote_literal(a), ' | ')
                 FROM unnest(public.kavro_d_kulcsok(p.u || p.v) || ('d' || p.v || p.u)) AS a)
           || CASE WHEN right(w[k + 1], 1) = '.' AND length(p.v) >= 3
                   THEN ' | ' || quote_literal('x' || p.u || p.v) || ':*' ELSE '' END
           || ')'
  FROM (SELECT rtrim(w[k], '.') AS u, rtrim(w[k + 1], '.') AS v) p
 WHERE k >= 1 AND k < cardinality(w) AND p.u <> '' AND p.v <> ''
   -- Two trade words ("Termelő és Kereskedelmi"): the normalising splits them
   -- where the other name runs them together, and thousands of names hold them.
   AND NOT (public.kavro_szakszo_teljes() ? p.u AND public.kavro_szakszo_teljes() ? p.v);
END;
