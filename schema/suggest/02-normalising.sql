-- The extensions, the rule of a complete pair and the normalising of a name:
-- its core (kavro_nev_mag) and its legal form (kavro_nev_forma).

CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA public;
CREATE EXTENSION IF NOT EXISTS unaccent SCHEMA public;

-- The functions below name the extensions' objects with their schema, so that
-- an index does not depend on the search path of whoever writes a row. As
-- every function of the set-up scripts, each is bound to the system's own
-- objects: a plpgsql function or procedure runs with its search path pinned
-- (pg_catalog, pg_temp), an sql one has a standard body (RETURN, BEGIN
-- ATOMIC), resolved once as it is created (guard.sql has checked that nobody
-- else can create objects here) and still inlined by the planner, which a
-- pinned search path would prevent.
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace
                WHERE e.extname IN ('pg_trgm', 'unaccent') AND n.nspname <> 'public') THEN
        RAISE EXCEPTION 'suggest.sql: pg_trgm and unaccent must be installed in schema public';
    END IF;
END
$$;

-- A partner_kodok row is a complete pair when both codes are set and not 0; a
-- half row (the other code NULL or 0) pairs nobody. The one rule every
-- statement beyond the partner page's own uses (pairing/Paired.h says the
-- same for the program's statements). A plain sql function, so the planner
-- inlines it and the code indexes stay usable.
CREATE OR REPLACE FUNCTION public.kavro_teljes_par(partner_kod_3 integer, partner_kod_4 integer) RETURNS boolean
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN coalesce($1 <> 0 AND $2 <> 0, false);

-- Lower case, accents folded, punctuation as blanks; '&' and '+' read as "és".
-- unaccent() is only STABLE (its dictionary could change); naming the
-- dictionary explicitly makes the result depend on the argument alone, which
-- an index needs.
CREATE OR REPLACE FUNCTION public.kavro_nev_alap(nev text) RETURNS text
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    -- A '?' after a letter stands for a letter the code page could not hold,
    -- mostly ő: read it as o.
    IF strpos(nev, '?') > 0 THEN
        nev := regexp_replace(nev, '(\w)\?', '\1o', 'g');
    END IF;
    -- plpgsql, not sql: a sql function that calls a STABLE one is not inlined,
    -- and its call costs more than the work itself.
    RETURN btrim(regexp_replace(
               lower(public.unaccent('public.unaccent'::regdictionary,
                                     -- O'Brien = OBrien
                                     translate(replace(replace(nev, '&', ' és '), '+', ' és '), '''`´’?', ''))),
               '[^a-z0-9]+', ' ', 'g'));
END
$$;

-- A folded name whose last words are a written-out legal form with a slip in
-- it (a letter missing, doubled or wrong) gets the form's short name instead:
-- the last words are compared by trigram similarity with every written-out
-- form of as many words.
CREATE OR REPLACE FUNCTION public.kavro_kiirt_forma(s text) RETURNS text
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    state text := substring(s FROM ' (?:[fv] ?a)$'); -- "f. a.", "v.a." after the form
    w text[] := string_to_array(left(s, length(s) - coalesce(length(state), 0)), ' ');
    n integer := coalesce(array_length(w, 1), 0);
    f record;
    k integer;
    sim real;
    best real := 0;
    best_k integer := 0;
    best_code text;
BEGIN
    FOR f IN SELECT * FROM (VALUES ('zartkoruen mukodo reszvenytarsasag', 'zrt'), ('zartkoru mukodo reszvenytarsasag', 'zrt'),
                                   ('nyilvanosan mukodo reszvenytarsasag', 'nyrt'), ('korlatolt felelossegu tarsasag', 'kft'),
                                   ('beteti tarsasag', 'bt'), ('kozkereseti tarsasag', 'kkt'), ('kozhasznu tarsasag', 'kht'),
                                   ('egyeni vallalkozo', 'ev'), ('reszvenytarsasag', 'rt')) AS v(t, code)
    LOOP
        k := array_length(string_to_array(f.t, ' '), 1);
        CONTINUE WHEN k >= n; -- the form alone is no name
        sim := public.similarity(array_to_string(w[n - k + 1:n], ' '), f.t);
        -- The longer form first: "... mukodo reszvenytarsasag" is a Zrt., not an Rt.
        IF sim >= 0.6 AND (k > best_k OR (k = best_k AND sim > best)) THEN
            best := sim;
            best_k := k;
            best_code := f.code;
        END IF;
    END LOOP;
    IF best_k = 0 THEN
        RETURN s;
    END IF;
    RETURN array_to_string(w[1:n - best_k], ' ') || ' ' || best_code || coalesce(state, '');
END
$$;

-- One spelling of a legal form (in capitals) or a trade word, NULL for any
-- other word. A sql function, inlined where it is called, so that the list is
-- read once per statement, not once per name.
CREATE OR REPLACE FUNCTION public.kavro_szakszavak() RETURNS jsonb
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN '{
            "kft": "KFT", "bt": "BT", "zrt": "ZRT", "nyrt": "NYRT", "rt": "RT", "reszvenytarsasag": "RT",
             "kkt": "KKT", "kht": "KHT", "ev": "EV", "ec": "EC", "kereskedelmi": "ker", "keresk": "ker",
             "kereskedo": "ker", "szolgaltato": "szolg", "szolgaltatasi": "szolg", "szolgaltatas": "szolg",
             "termelo": "term", "termelesi": "term", "forgalmazo": "forg", "forgalmazasi": "forg",
             "fuvarozo": "fuv", "fuvarozasi": "fuv", "mezogazdasagi": "mg", "mezogazd": "mg",
             "epitoipari": "epitoip", "ipari": "ip", "szovetkezet": "szov", "vallalat": "vall",
             "nemzetkozi": "nemzetk", "technikai": "techn", "tarsai": "tarsa", "tsa": "tarsa", "and": "es"
        }'::jsonb;

CREATE OR REPLACE FUNCTION public.kavro_szakszo(szo text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN public.kavro_szakszavak() ->> szo;

-- The folded name with its legal form turned into one upper-case word at the
-- end (KFT, BT, ...), a "felszámolás alatt" / "végelszámolás alatt" state
-- dropped, trade words and their abbreviations brought to one spelling. Only
-- the folded text reaches here, so upper-case letters mark legal forms alone.
-- Word by word rather than with one pattern per rule: the regular expression
-- engine would make this the slowest step of building an index.
CREATE OR REPLACE FUNCTION public.kavro_nev_jelolt(nev text) RETURNS text
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    s text := public.kavro_nev_alap(nev);
    raw text;
    suffix text;
    w text[];
    n integer;
    i integer := 1;
    t text;
    core text := '';
    forms text := '';
    szak text;
    elol text;
BEGIN
    -- Written-out forms are rare; look for them only when a telling word is there.
    IF strpos(s, 'tarsasag') > 0 OR strpos(s, 'mukodo') > 0 OR strpos(s, 'egyeni') > 0
       OR strpos(s, 'alatt') > 0 THEN
        s := regexp_replace(s, '\m(?:zartkoruen|zartkoru) mukodo (?:reszvenytarsasag|rt)\M', 'zrt', 'g');
        s := regexp_replace(s, '\mnyilvanosan mukodo (?:reszvenytarsasag|rt)\M', 'nyrt', 'g');
        s := regexp_replace(s, '\mkorlatolt felelossegu tarsasag\M', 'kft', 'g');
        s := regexp_replace(s, '\mbeteti tarsasag\M', 'bt', 'g');
        s := regexp_replace(s, '\mkozkereseti tarsasag\M', 'kkt', 'g');
        s := regexp_replace(s, '\mkozhasznu tarsasag\M', 'kht', 'g');
        s := regexp_replace(s, '\megyeni (?:vallalkozo|vallalkozas)\M', 'ev', 'g');
        s := regexp_replace(s, '\megyeni ceg\M', 'ec', 'g');
        s := regexp_replace(s, '\m(?:veg)?(?:felszamolas|elszamolas) alatt\M', '', 'g');
    END IF;
    -- A written-out form with a slip in it ("Korlátolt Felelöségű Társaság").
    IF s ~ '(tarsas|sag\M|felel|korl|mukod|reszv|vallalk|betet|kozker|kozhasz|egyeni)' THEN
        s := public.kavro_kiirt_forma(s);
    END IF;
    -- Words of three letters or more cut short with a period ("Számítástechn.")
    -- stay marked with the period: such a word stands for every word it begins.
    -- Found below by looking the folded word up in the folded raw name (no
    -- pattern, no query: this runs for every name indexed).
    IF strpos(nev, '.') > 0 THEN
        raw := ' ' || translate(lower(public.unaccent('public.unaccent'::regdictionary, nev)), '(-&+,;', '      ');
    END IF;
    -- Letters standing alone run together: "K. F. T." is kft, "f. a." is fa.
    IF s ~ '\m\w \w\M' THEN
        s := regexp_replace(s, '\m(\w) (?=\w\M)', '\1', 'g');
    END IF;
    w := string_to_array(s, ' ');
    n := coalesce(array_length(w, 1), 0);
    WHILE i <= n LOOP
        t := w[i];
        IF t IN ('z', 'ny') AND i < n AND w[i + 1] = 'rt' THEN -- Z. Rt., Ny. Rt.
            t := t || 'rt';
            i := i + 1;
        END IF;
        -- A trade word split in two ("Mező gazdasági") is one word.
        IF i < n AND length(t) >= 3 AND length(w[i + 1]) >= 3 AND public.kavro_szakszo(t || w[i + 1]) IS NOT NULL THEN
            t := t || w[i + 1];
            i := i + 1;
        END IF;
        -- A trade word run onto the word before it ("Ócsaikereskedelmi") is a
        -- word of its own.
        IF length(t) >= 10 THEN
            FOREACH suffix IN ARRAY ARRAY['kereskedelmi', 'kereskedo', 'szolgaltato', 'szolgaltatasi', 'forgalmazo',
                                          'fuvarozo', 'termelo', 'nemzetkozi'] LOOP
                IF length(t) >= length(suffix) + 3 AND right(t, length(suffix)) = suffix THEN
                    core := core || ' ' || left(t, -length(suffix));
                    t := suffix;
                    EXIT;
                END IF;
            END LOOP;
        END IF;
        -- "és" run onto "Társa" or onto the name before it ("Bakosés Társa",
        -- "Kiss éstársa"): the three words of "és Társa". So too "és" run
        -- onto a trade word ("Ip. ésKer.", "Szolgáltató éskereskedelmi"), or
        -- a trade word run onto the "és" between it and the next one
        -- ("Szolgáltatóés Kereskedelmi"); not any word ending in "es" before
        -- a trade word ("Fényes Kereskedelmi").
        -- (A trade word here: one spelling the score knows full spellings
        -- of, "es" aside, which "and" spells out.)
        IF left(t, 2) = 'es' AND length(t) >= 4 THEN
            szak := coalesce(public.kavro_szakszo(substr(t, 3)), substr(t, 3));
            IF szak <> 'es' AND public.kavro_szakszo_teljes() ? szak THEN
                core := core || ' es';
                t := szak;
            END IF;
        ELSIF i < n AND length(t) >= 5 AND right(t, 2) = 'es' THEN
            szak := coalesce(public.kavro_szakszo(w[i + 1]), w[i + 1]);
            elol := public.kavro_szakszo(left(t, -2));
            IF szak = 'tarsa' THEN
                core := core || ' ' || left(t, -2);
                t := 'es';
            ELSIF szak <> 'es' AND elol <> 'es' AND public.kavro_szakszo_teljes() ?& ARRAY[szak, elol] THEN
                core := core || ' ' || elol;
                t := 'es';
            END IF;
        END IF;
        -- Legal forms in capitals; trade words to one spelling.
        t := coalesce(public.kavro_szakszo(t), t);
        IF length(t) > 2 AND right(t, 2) IN ('fa', 'va') AND left(t, -2) IN ('kft', 'bt', 'zrt', 'nyrt', 'rt', 'kkt', 'kht', 'ev', 'ec') THEN
            t := upper(left(t, -2)); -- "K.F.T. f.a." ran together
        END IF;
        IF ascii(t) BETWEEN 65 AND 90 THEN
            forms := forms || ' ' || t;
        ELSIF t IN ('fa', 'va') AND forms <> '' AND i = n THEN
            NULL; -- "Kft. f.a.": a state after the legal form ("Fa" alone is wood)
        ELSIF t <> '' THEN
            IF raw IS NOT NULL AND t = w[i] AND length(t) >= 3 AND strpos(raw, ' ' || t || '.') > 0
               AND t !~ '^[0-9]+$'
               AND t NOT IN ('ker', 'szolg', 'term', 'forg', 'fuv', 'mg', 'epitoip', 'ip', 'szov', 'vall',
                             'nemzetk', 'techn', 'tarsa') THEN
                t := t || '.'; -- an abbreviation the trade words above do not know
            END IF;
            core := core || ' ' || t;
        END IF;
        i := i + 1;
    END LOOP;
    RETURN btrim(core || forms);
END
$$;

-- The core of a marked name (kavro_nev_jelolt): everything but its legal form.
-- A name that is nothing but a legal form keeps it.
CREATE OR REPLACE FUNCTION public.kavro_jelolt_mag(jelolt text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN coalesce(nullif(rtrim(jelolt, ' ABCDEFGHIJKLMNOPQRSTUVWXYZ'), ''), lower(jelolt));

-- The legal form of a marked name (kft, bt, zrt, nyrt, rt, kkt, kht, ev, ec),
-- NULL when it names none; the last one when it names several.
CREATE OR REPLACE FUNCTION public.kavro_jelolt_forma(jelolt text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    SELECT lower(substring(jelolt FROM '([A-Z]+)$'));
END;

CREATE OR REPLACE FUNCTION public.kavro_nev_mag(nev text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN public.kavro_jelolt_mag(public.kavro_nev_jelolt(nev));

CREATE OR REPLACE FUNCTION public.kavro_nev_forma(nev text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN public.kavro_jelolt_forma(public.kavro_nev_jelolt(nev));
