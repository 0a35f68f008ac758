-- An item name as the ranking reads it: its quantities, each a number in its
-- kind's base unit (kavro_tetel_mennyisegek), and the words left when the
-- quantities and article numbers are taken out (kavro_tetel_szavak).

DO $$
BEGIN
    IF to_regprocedure('public.kavro_mag_szopont(text, text)') IS NULL THEN
        RAISE EXCEPTION 'item_ranking.sql: run suggest.sql first';
    END IF;
END
$$;

-- Lower case, accents folded (also the õ/û of a Latin-1 round trip and a '?'
-- for a letter a code page could not hold), the decimal comma as a point,
-- the signs between the numbers of a size (6 x 20, 6*20, 6×20) as one 'x',
-- blanks collapsed.
CREATE OR REPLACE FUNCTION public.kavro_tetel_alap(nev text) RETURNS text
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    s text := nev;
BEGIN
    IF strpos(s, '?') > 0 THEN
        s := regexp_replace(s, '(\w)\?', '\1o', 'g');
    END IF;
    s := lower(public.unaccent('public.unaccent'::regdictionary, s));
    s := regexp_replace(s, '(\d),(?=\d)', '\1.', 'g');
    s := regexp_replace(s, '(\d) ?[x*×] ?(?=\d)', '\1x', 'g');
    RETURN btrim(regexp_replace(s, '\s+', ' ', 'g'));
END
$$;

-- The units the names write and what they measure: the kind's base unit
-- ("ml", "g", "mm", ...) and the unit's size in it.
CREATE OR REPLACE FUNCTION public.kavro_tetel_egysegek() RETURNS jsonb
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN '{
    "ml": ["ml", 1], "cl": ["ml", 10], "dl": ["ml", 100], "l": ["ml", 1000], "liter": ["ml", 1000],
    "ltr": ["ml", 1000], "lit": ["ml", 1000],
    "mg": ["g", 0.001], "g": ["g", 1], "gr": ["g", 1], "gramm": ["g", 1], "dkg": ["g", 10], "dag": ["g", 10],
    "kg": ["g", 1000],
    "mm": ["mm", 1], "cm": ["mm", 10], "dm": ["mm", 100], "m": ["mm", 1000], "fm": ["mm", 1000],
    "mm2": ["mm2", 1], "m2": ["m2", 1], "m3": ["m3", 1],
    "%": ["%", 1], "w": ["w", 1], "kw": ["w", 1000], "v": ["v", 1], "kv": ["v", 1000], "k": ["k", 1],
    "ah": ["ah", 1], "mah": ["ah", 0.001],
    "db": ["db", 1], "drb": ["db", 1], "pcs": ["db", 1], "pc": ["db", 1], "darab": ["db", 1], "szal": ["db", 1],
    "tekercs": ["db", 1], "pár": ["par", 1], "par": ["par", 1],
    "g/m2": ["gm2", 1], "gsm": ["gm2", 1], "lap": ["lap", 1], "iv": ["lap", 1], "ív": ["lap", 1],
    "col": ["col", 1], "\"": ["col", 1]
}'::jsonb;

-- A name taken apart: its words, then ' | ', then its quantities as
-- "unit:value", the value in the kind's base unit, sorted, each once:
-- "1 l" and "1000 ml" are both 'ml:1000', "0,5 kg" 'g:500', "M6x20" and
-- "6 x 20" 'x:6x20' (in mm when a unit follows: "33x33 cm" 'x:330x330'),
-- "M8" 'menet:8', "1/2"" 'col:1/2'. An article number (four digits or more,
-- alone or after up to three letters and a dash) is neither. The words keep
-- a period that cuts one short ("horg."); every other sign is a blank.
-- Token by token rather than with one pattern: the regular expression engine
-- took 0.1 ms a name for a pattern of every quantity, this a tenth of it.
CREATE OR REPLACE FUNCTION public.kavro_tetel_bontas(nev text) RETURNS text
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    -- A number and the unit written onto it come apart ("100db", "2.8%"),
    -- not the numbers of a size ("6x20").
    -- Two words run together after a period ("kereszt.rozsdam.") come
    -- apart too.
    t text[] := regexp_split_to_array(regexp_replace(regexp_replace(public.kavro_tetel_alap(nev),
                                                                    '(\d)(?!x\d)([a-z%"])', '\1 \2', 'g'),
                                                     '([a-z]{2}\.)(?=[a-z])', '\1 ', 'g'),
                                      '[^a-z0-9.%"/-]+');
    n integer := cardinality(t);
    i integer := 1;
    x text;
    u text;
    f numeric;
    e jsonb;
    w text := '';
    q text[] := '{}';
    egysegek constant jsonb := public.kavro_tetel_egysegek();
BEGIN
    WHILE i <= n LOOP
        x := rtrim(t[i], '.');
        u := CASE WHEN i < n THEN rtrim(t[i + 1], '.') END;
        IF x = '' THEN
            NULL;
        ELSIF x ~ '^m?[0-9]+(\.[0-9]+)?(x[0-9]+(\.[0-9]+)?)+$' THEN
            f := CASE u WHEN 'cm' THEN 10 WHEN 'm' THEN 1000 ELSE 1 END;
            q := q || (CASE WHEN u = 'mm2' THEN 'mm2x:' ELSE 'x:' END
                       || (SELECT string_agg(public.kavro_tetel_szam(d::numeric * f), 'x' ORDER BY k)
                             FROM unnest(string_to_array(ltrim(x, 'm'), 'x')) WITH ORDINALITY AS s(d, k)));
            IF u IN ('mm', 'cm', 'm', 'mm2') THEN
                i := i + 1;
            END IF;
        ELSIF x ~ '^m[0-9]+(\.[0-9]+)?$' THEN
            q := q || ('menet:' || public.kavro_tetel_szam(substr(x, 2)::numeric));
        ELSIF x ~ '^[0-9]+(\.[0-9]+)?$' AND egysegek ? u THEN
            e := egysegek -> u;
            q := q || ((e ->> 0) || ':' || public.kavro_tetel_szam(x::numeric * (e ->> 1)::numeric));
            i := i + 1;
        ELSIF x ~ '^[0-9]+/[0-9]+$' AND egysegek ? u THEN -- a fraction: inches (1/2")
            q := q || ((egysegek -> u ->> 0) || ':' || x);
            i := i + 1;
        ELSIF x ~ '^[a-z]{0,3}-?[0-9]{4,}$' THEN
            NULL; -- an article number
        ELSE
            -- A word; cut short when a period follows two letters or more.
            w := w || ' ' || btrim(translate(x, '-/%"', '    '))
                 || CASE WHEN right(t[i], 1) = '.' AND x ~ '[a-z]{2}$' THEN '.' ELSE '' END;
        END IF;
        i := i + 1;
    END LOOP;
    RETURN btrim(regexp_replace(w, ' +', ' ', 'g')) || ' | '
           || array_to_string(ARRAY(SELECT DISTINCT y FROM unnest(q) AS y ORDER BY y), ' ');
END
$$;

-- The number without the zeros after its point: 1.50 -> 1.5, 1000.0 -> 1000.
CREATE OR REPLACE FUNCTION public.kavro_tetel_szam(x numeric) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN trim_scale(x)::text;

-- The quantities of a name taken apart (kavro_tetel_bontas), sorted; empty
-- when none.
CREATE OR REPLACE FUNCTION public.kavro_bontas_mennyisegek(bontas text) RETURNS text[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN string_to_array(nullif(split_part(bontas, ' | ', 2), ''), ' ');

CREATE OR REPLACE FUNCTION public.kavro_tetel_mennyisegek(nev text) RETURNS text[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN coalesce(public.kavro_bontas_mennyisegek(public.kavro_tetel_bontas(nev)), '{}');

-- The words of a name without its quantities and article numbers, as the
-- partner names' word score compares them.
CREATE OR REPLACE FUNCTION public.kavro_tetel_szavak(nev text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN split_part(public.kavro_tetel_bontas(nev), ' | ', 1);

-- The key the rough cut compares by trigrams: the words without periods and
-- the quantities, as written by kavro_tetel_mennyisegek, with their signs
-- left out ('ml1000', 'x6x20').
CREATE OR REPLACE FUNCTION public.kavro_bontas_kulcs(bontas text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN btrim(translate(replace(bontas, ' | ', ' '), ':.', ''));

CREATE OR REPLACE FUNCTION public.kavro_tetel_kulcs(nev text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN public.kavro_bontas_kulcs(public.kavro_tetel_bontas(nev));

-- How two items' quantities agree: 2 the same, 1 one has a quantity of a
-- kind the other does not write at all, 0 a kind both write with another
-- value (another size).
CREATE OR REPLACE FUNCTION public.kavro_tetel_egyezes(a text[], b text[]) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN CASE WHEN a = b THEN 2
            WHEN EXISTS (SELECT 1 FROM unnest(a) AS x
                          WHERE NOT x = ANY (b) AND split_part(x, ':', 1) IN (SELECT split_part(y, ':', 1) FROM unnest(b) AS y))
              OR EXISTS (SELECT 1 FROM unnest(b) AS y
                          WHERE NOT y = ANY (a) AND split_part(y, ':', 1) IN (SELECT split_part(x, ':', 1) FROM unnest(a) AS x))
                 THEN 0
            ELSE 1 END;

-- The quantities of b that a disagrees with, as an operator reads them
-- ("6x25", "500 ml", "25 mm"); NULL when none.
CREATE OR REPLACE FUNCTION public.kavro_tetel_mas_meret(a text[], b text[]) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    SELECT string_agg(CASE split_part(y, ':', 1)
                          WHEN 'x' THEN split_part(y, ':', 2)
                          WHEN 'mm2x' THEN split_part(y, ':', 2) || ' mm2'
                          WHEN 'menet' THEN 'M' || split_part(y, ':', 2)
                          WHEN '%' THEN split_part(y, ':', 2) || '%'
                          WHEN 'col' THEN split_part(y, ':', 2) || '"'
                          -- the base units as a name writes them, not as the keys hold them
                          ELSE split_part(y, ':', 2) || ' ' ||
                               CASE split_part(y, ':', 1) WHEN 'w' THEN 'W' WHEN 'v' THEN 'V' WHEN 'k' THEN 'K'
                                                          WHEN 'ah' THEN 'Ah' WHEN 'gm2' THEN 'g/m2' WHEN 'par' THEN 'pár'
                                                          ELSE split_part(y, ':', 1) END END, ', ' ORDER BY y)
      FROM unnest(b) AS y
     WHERE NOT y = ANY (a) AND split_part(y, ':', 1) IN (SELECT split_part(x, ':', 1) FROM unnest(a) AS x);
END;
