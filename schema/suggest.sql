-- What the suggestions page needs: the pg_trgm and unaccent extensions, the
-- functions that normalise partner names, a trigram index on the billing
-- partners and name-key indexes on both partner tables. Run as the database
-- owner (extensions need a superuser or a trusted owner):
--   psql -d Kavrosoftix_egyesit_Data -f suggest.sql
-- Idempotent: a second run replaces the functions and keeps the indexes. Each
-- change of what the functions return raises the version below; when the
-- normalisation itself changed, the script rebuilds the indexes.
--
-- A name is compared in two parts: its legal form (Kft., Bt., Zrt., ... in any
-- spelling) and the rest (the "core"). The core is lower case, accents folded
-- (also the õ/û that a Latin-1 round trip leaves of ő/ű), punctuation and
-- repeated blanks collapsed, trade words and their abbreviations brought to one
-- spelling.

\set ON_ERROR_STOP on
SET client_min_messages = warning;

-- The version of the normalisation the indexes were built with; when it
-- changes, the indexes are rebuilt at the end.
DO $$
DECLARE
    old integer := 0;
BEGIN
    IF to_regprocedure('public.kavro_javaslat_verzio()') IS NOT NULL THEN
        EXECUTE 'SELECT public.kavro_javaslat_verzio()' INTO old;
    END IF;
    PERFORM set_config('kavro.javaslat_regi_verzio', old::text, false);
END
$$;

CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA public;
CREATE EXTENSION IF NOT EXISTS unaccent SCHEMA public;

-- The functions below name the extensions' objects with their schema, so that
-- an index does not depend on the search path of whoever writes a row.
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
AS $$ SELECT coalesce($1 <> 0 AND $2 <> 0, false) $$;

-- Lower case, accents folded, punctuation as blanks; '&' and '+' read as "és".
-- unaccent() is only STABLE (its dictionary could change); naming the
-- dictionary explicitly makes the result depend on the argument alone, which
-- an index needs.
CREATE OR REPLACE FUNCTION public.kavro_nev_alap(nev text) RETURNS text
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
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
AS $$
SELECT '{
            "kft": "KFT", "bt": "BT", "zrt": "ZRT", "nyrt": "NYRT", "rt": "RT", "reszvenytarsasag": "RT",
             "kkt": "KKT", "kht": "KHT", "ev": "EV", "ec": "EC", "kereskedelmi": "ker", "keresk": "ker",
             "kereskedo": "ker", "szolgaltato": "szolg", "szolgaltatasi": "szolg", "szolgaltatas": "szolg",
             "termelo": "term", "termelesi": "term", "forgalmazo": "forg", "forgalmazasi": "forg",
             "fuvarozo": "fuv", "fuvarozasi": "fuv", "mezogazdasagi": "mg", "mezogazd": "mg",
             "epitoipari": "epitoip", "ipari": "ip", "szovetkezet": "szov", "vallalat": "vall",
             "nemzetkozi": "nemzetk", "technikai": "techn", "tarsai": "tarsa", "tsa": "tarsa", "and": "es"
        }'::jsonb
$$;

CREATE OR REPLACE FUNCTION public.kavro_szakszo(szo text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT public.kavro_szakszavak() ->> szo $$;

-- The folded name with its legal form turned into one upper-case word at the
-- end (KFT, BT, ...), a "felszámolás alatt" / "végelszámolás alatt" state
-- dropped, trade words and their abbreviations brought to one spelling. Only
-- the folded text reaches here, so upper-case letters mark legal forms alone.
-- Word by word rather than with one pattern per rule: the regular expression
-- engine would make this the slowest step of building an index.
CREATE OR REPLACE FUNCTION public.kavro_nev_jelolt(nev text) RETURNS text
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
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
AS $$
SELECT coalesce(nullif(rtrim(jelolt, ' ABCDEFGHIJKLMNOPQRSTUVWXYZ'), ''), lower(jelolt))
$$;

-- The legal form of a marked name (kft, bt, zrt, nyrt, rt, kkt, kht, ev, ec),
-- NULL when it names none; the last one when it names several.
CREATE OR REPLACE FUNCTION public.kavro_jelolt_forma(jelolt text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$
SELECT lower(substring(jelolt FROM '([A-Z]+)$'))
$$;

CREATE OR REPLACE FUNCTION public.kavro_nev_mag(nev text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT public.kavro_jelolt_mag(public.kavro_nev_jelolt(nev)) $$;

CREATE OR REPLACE FUNCTION public.kavro_nev_forma(nev text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT public.kavro_jelolt_forma(public.kavro_nev_jelolt(nev)) $$;

-- How many slips two words are apart, told by what is left of them between
-- their common beginning and end: 0 the same word; 1 one slip (a letter
-- missing, added or wrong, or two neighbours swapped); 2 two slips next to
-- each other at most ("Műűszaki" - "M?szaki", "Hőőfém" - "Hoeem"); 3 more.
CREATE OR REPLACE FUNCTION public.kavro_elteres(a text, b text) RETURNS integer
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
AS $$
DECLARE
    la integer := length(a);
    lb integer := length(b);
    i integer := 0;
    j integer := 0;
    ma integer;
    mb integer;
BEGIN
    IF abs(la - lb) > 2 THEN
        RETURN 3;
    END IF;
    WHILE i < least(la, lb) AND substr(a, i + 1, 1) = substr(b, i + 1, 1) LOOP
        i := i + 1;
    END LOOP;
    WHILE j < least(la, lb) - i AND substr(a, la - j, 1) = substr(b, lb - j, 1) LOOP
        j := j + 1;
    END LOOP;
    ma := la - i - j;
    mb := lb - i - j;
    IF greatest(ma, mb) <= 1 THEN
        RETURN greatest(ma, mb);
    ELSIF ma = 2 AND mb = 2 AND substr(a, i + 1, 2) = reverse(substr(b, i + 1, 2)) THEN
        RETURN 1;
    END IF;
    RETURN CASE WHEN greatest(ma, mb) <= 2 THEN 2 ELSE 3 END;
END
$$;

-- The full spellings of each trade word's one spelling (kavro_szakszavak),
-- blank-separated: {"szolg": "szolgaltato szolgaltatasi szolgaltatas", ...}.
-- An immutable call without arguments: the planner reads it once per plan.
CREATE OR REPLACE FUNCTION public.kavro_szakszo_teljes() RETURNS jsonb
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$
SELECT jsonb_object_agg(r.rovid, r.teljes)
  FROM (SELECT d.value AS rovid, string_agg(d.key, ' ' ORDER BY d.key) AS teljes
          FROM jsonb_each_text(public.kavro_szakszavak()) AS d
         WHERE d.value ~ '^[a-z]' AND length(d.key) > length(d.value)
         GROUP BY d.value) r
$$;

-- How well one word of a core stands for one word (or two words run together,
-- given as one) of another core, 0..1:
--   the same word                                                    1
--   an abbreviation ("szamitastechn.") and a word it begins           1
--   a letter standing alone and a word it begins (an initial)        0.9
--   one slip apart (a letter missing, added or wrong, or two
--   swapped), words of four letters or more                          0.85
--   an abbreviation one slip from the word's beginning                0.8
--   an abbreviation whose letters the word holds in order, from
--   the first ("szl." for "szolgaltato")                             0.7
--   one slip apart, words of three letters                           0.7
--   two slips next to each other, a word of six letters or more      0.65
--   a word of three letters or more that begins the other             0.5
--   otherwise 0.6 times their trigram similarity when at least 0.4, else 0.
-- A trade word in its one spelling ("szolg") is also compared in each of its
-- full spellings, so that "Szlgáltató" still meets it.
CREATE OR REPLACE FUNCTION public.kavro_szo_pont(x text, y text) RETURNS real
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
AS $$
DECLARE
    xa boolean := right(x, 1) = '.';
    ya boolean := right(y, 1) = '.';
    xs text := rtrim(x, '.');
    ys text := rtrim(y, '.');
    lx integer := length(xs);
    ly integer := length(ys);
    -- Two words of three letters or more a slip or two apart share their
    -- first or their last letter: without either, kavro_elteres need not run.
    kozos boolean;
    t text;
    best real := 0;
    sim real;
    full_spelling text;
BEGIN
    IF xs = ys OR (xa AND left(ys, lx) = xs) OR (ya AND left(xs, ly) = ys) THEN
        RETURN 1;
    END IF;
    -- An abbreviation that begins a full spelling of a trade word in its one
    -- spelling ("Szolgá." - "szolg", of "szolgáltató") is that word, before
    -- the slips below read it as the one spelling with a letter more.
    -- (The full spellings are blank-separated: one begins with the
    -- abbreviation where a blank and the abbreviation occur in them.)
    IF xa <> ya AND position(' ' || CASE WHEN xa THEN xs ELSE ys END
                             IN ' ' || coalesce(public.kavro_szakszo_teljes() ->> CASE WHEN xa THEN ys ELSE xs END, '')) > 0 THEN
        RETURN 1;
    END IF;
    -- The abbreviation, or else the shorter word, as x from here on.
    IF (ya AND NOT xa) OR (xa = ya AND ly < lx) THEN
        t := xs; xs := ys; ys := t;
        xa := ya; ya := right(x, 1) = '.';
        lx := length(xs); ly := length(ys);
    END IF;
    IF lx = 1 THEN
        RETURN CASE WHEN left(ys, 1) = xs THEN 0.9 ELSE 0 END;
    END IF;
    kozos := left(xs, 1) = left(ys, 1) OR right(xs, 1) = right(ys, 1);
    IF greatest(lx, ly) >= 4 AND kozos AND public.kavro_elteres(xs, ys) = 1 THEN
        RETURN 0.85;
    END IF;
    IF xa AND lx >= 3 AND ly > lx THEN
        IF lx >= 4 AND (left(xs, 1) = left(ys, 1) OR right(xs, 1) IN (substr(ys, lx - 1, 1), substr(ys, lx, 1), substr(ys, lx + 1, 1)))
           AND (public.kavro_elteres(xs, left(ys, lx)) = 1 OR public.kavro_elteres(xs, left(ys, lx + 1)) = 1
                        OR public.kavro_elteres(xs, left(ys, lx - 1)) = 1) THEN
            RETURN 0.8;
        END IF;
        IF left(xs, 1) = left(ys, 1) AND ys ~ ('^' || regexp_replace(xs, '(.)', '\1.*', 'g')) THEN
            RETURN 0.7;
        END IF;
    END IF;
    IF lx = 3 AND ly = 3 AND kozos AND public.kavro_elteres(xs, ys) = 1 THEN
        RETURN 0.7;
    END IF;
    IF NOT xa AND lx >= 3 AND left(ys, lx) = xs THEN
        RETURN 0.5; -- a word that begins a longer one ("Tej" - "Tejipari")
    END IF;
    IF greatest(lx, ly) >= 6 AND least(lx, ly) >= 4 AND kozos AND public.kavro_elteres(xs, ys) = 2 THEN
        RETURN 0.65;
    END IF;
    -- A trade word's one spelling: compared in each of its full spellings.
    IF NOT xa THEN
        FOREACH full_spelling IN ARRAY coalesce(string_to_array(public.kavro_szakszo_teljes() ->> xs, ' '), '{}') LOOP
            best := greatest(best, public.kavro_szo_pont(full_spelling, CASE WHEN ya THEN ys || '.' ELSE ys END));
        END LOOP;
    END IF;
    IF NOT ya THEN
        FOREACH full_spelling IN ARRAY coalesce(string_to_array(public.kavro_szakszo_teljes() ->> ys, ' '), '{}') LOOP
            best := greatest(best, public.kavro_szo_pont(CASE WHEN xa THEN xs || '.' ELSE xs END, full_spelling));
        END LOOP;
    END IF;
    IF best > 0 THEN
        RETURN best;
    END IF;
    sim := public.similarity(xs, ys);
    RETURN CASE WHEN sim >= 0.4 THEN 0.6 * sim ELSE 0 END;
END
$$;

-- How well word w stands for words u and v written as one, in either order
-- ("Nagybútor" - "Nagy Bútor", "Vassbéla" - "Béla Vass"), a trade word in any
-- of its full spellings ("Textilipari" - "Textil Ip."): as kavro_szo_pont,
-- 0 when no more than 0.5 or when one of the two alone does as well ("Nemzetk."
-- begins "Nemzetk Papp" too, but stands for one word of it).
CREATE OR REPLACE FUNCTION public.kavro_osszeirt_pont(w text, u text, v text) RETURNS real
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
AS $$
DECLARE
    us text := rtrim(u, '.');
    vs text := rtrim(v, '.');
    x real := 0;
    t text;
BEGIN
    -- Long enough for both, unless w is cut short itself; cut short, longer
    -- than the shorter of the two, or it stands for one word at most: its
    -- letters found here and there in two ("Utaz." in "Üveggyártó
    -- Nyíregyháza") are no abbreviation of them.
    IF right(w, 1) <> '.' AND length(w) + 2 < length(us) + length(vs) THEN
        RETURN 0;
    ELSIF right(w, 1) = '.' AND length(w) - 1 <= least(length(us), length(vs)) THEN
        RETURN 0;
    END IF;
    x := greatest(public.kavro_szo_pont(w, us || v), public.kavro_szo_pont(w, vs || u));
    FOREACH t IN ARRAY coalesce(string_to_array(public.kavro_szakszo_teljes() ->> vs, ' '), '{}') LOOP
        x := greatest(x, public.kavro_szo_pont(w, us || t));
    END LOOP;
    IF x <= 0.5 OR x <= public.kavro_szo_pont(w, u) OR x <= public.kavro_szo_pont(w, v) THEN
        RETURN 0;
    END IF;
    RETURN x;
END
$$;

-- How well two cores agree, 0..1, word by word ("és" is no word here). Each
-- word of one is matched to its best counterpart in the other (kavro_szo_pont),
-- each word used once, best pairs first; one word may also stand for two
-- neighbours of the other written as one ("Nagybútor" - "Nagy Bútor", also in
-- the other order). The score is the matched share of all words of both cores,
-- each match counted by how well its words agree (two words written as one
-- count as three): a typo costs a fraction of a word, a word with no
-- counterpart a whole one. So a true partner with a typo or two words run
-- together stays above a namesake spelt right that differs in one whole word
-- (another first word, a town appended), where the trigram similarity of the
-- whole core put them level.
CREATE OR REPLACE FUNCTION public.kavro_mag_szopont(mag_a text, mag_b text) RETURNS real
    LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE
AS $$
DECLARE
    a text[];
    b text[];
    na integer;
    nb integer;
    ra integer[] := '{}';   -- the words left unmatched after the same words
    rb integer[] := '{}';
    exact integer := 0;
    -- candidate matches of the words left: quality, words of a, words of b
    q real[] := '{}';
    ia integer[] := '{}';
    ja integer[] := '{}';
    ib integer[] := '{}';
    jb integer[] := '{}';
    ua boolean[];
    ub boolean[];
    x real;
    i integer;
    j integer;
    k integer;
    best integer;
    total real;
BEGIN
    IF mag_a IS NULL OR mag_b IS NULL THEN
        RETURN 0;
    END IF;
    IF mag_a = mag_b THEN
        RETURN 1;
    END IF;
    a := array_remove(array_remove(string_to_array(mag_a, ' '), 'es'), '');
    b := array_remove(array_remove(string_to_array(mag_b, ' '), 'es'), '');
    na := coalesce(array_length(a, 1), 0);
    nb := coalesce(array_length(b, 1), 0);
    IF na = 0 OR nb = 0 THEN
        RETURN CASE WHEN na = nb THEN 1 ELSE 0 END;
    END IF;
    -- The same words first: most words of two names that matter are.
    ub := array_fill(false, ARRAY[nb]);
    FOR i IN 1 .. na LOOP
        k := 0;
        FOR j IN 1 .. nb LOOP
            IF NOT ub[j] AND b[j] = a[i] THEN
                k := j;
                EXIT;
            END IF;
        END LOOP;
        IF k > 0 THEN
            ub[k] := true;
            exact := exact + 1;
        ELSE
            ra := ra || i;
        END IF;
    END LOOP;
    FOR j IN 1 .. nb LOOP
        IF NOT ub[j] THEN
            rb := rb || j;
        END IF;
    END LOOP;
    total := 2 * exact;
    IF cardinality(ra) > 0 AND cardinality(rb) > 0 THEN
        -- Every pair of words left, and every word left against two
        -- neighbours left on the other side run together.
        FOREACH i IN ARRAY ra LOOP
            FOREACH j IN ARRAY rb LOOP
                x := public.kavro_szo_pont(a[i], b[j]);
                IF x > 0 THEN
                    q := q || x; ia := ia || i; ja := ja || i; ib := ib || j; jb := jb || j;
                END IF;
                IF j + 1 = ANY (rb) THEN
                    x := public.kavro_osszeirt_pont(a[i], b[j], b[j + 1]);
                    IF x > 0 THEN
                        q := q || x; ia := ia || i; ja := ja || i; ib := ib || j; jb := jb || (j + 1);
                    END IF;
                END IF;
            END LOOP;
        END LOOP;
        FOREACH j IN ARRAY rb LOOP
            FOREACH i IN ARRAY ra LOOP
                IF i + 1 = ANY (ra) THEN
                    x := public.kavro_osszeirt_pont(b[j], a[i], a[i + 1]);
                    IF x > 0 THEN
                        q := q || x; ia := ia || i; ja := ja || (i + 1); ib := ib || j; jb := jb || j;
                    END IF;
                END IF;
            END LOOP;
        END LOOP;
        -- Best first; of two as good, the one that covers more words.
        ua := array_fill(false, ARRAY[na]);
        ub := array_fill(false, ARRAY[nb]);
        LOOP
            best := 0;
            FOR k IN 1 .. coalesce(array_length(q, 1), 0) LOOP
                CONTINUE WHEN ua[ia[k]] OR ua[ja[k]] OR ub[ib[k]] OR ub[jb[k]];
                IF best = 0 OR q[k] > q[best]
                   OR (q[k] = q[best] AND ja[k] - ia[k] + jb[k] - ib[k] > ja[best] - ia[best] + jb[best] - ib[best]) THEN
                    best := k;
                END IF;
            END LOOP;
            EXIT WHEN best = 0;
            ua[ia[best]] := true; ua[ja[best]] := true;
            ub[ib[best]] := true; ub[jb[best]] := true;
            total := total + q[best] * (ja[best] - ia[best] + jb[best] - ib[best] + 2);
        END LOOP;
    END IF;
    RETURN total / (na + nb);
END
$$;

-- The legal forms' share of a score: 1 for the same form, 0.9 for a share
-- company under its old form (rt) and its new one (zrt, nyrt), 0.95 when one
-- name has none, 0.55 when they differ. Another legal form weighs more than a
-- typo: a namesake with another form is another firm far more often than the
-- same firm changed.
CREATE OR REPLACE FUNCTION public.kavro_forma_szorzo(forma_a text, forma_b text) RETURNS numeric
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$
SELECT CASE WHEN forma_a IS NULL OR forma_b IS NULL THEN 0.95
            WHEN forma_a = forma_b THEN 1.0
            WHEN 'rt' IN (forma_a, forma_b) AND forma_a IN ('rt', 'zrt', 'nyrt')
                 AND forma_b IN ('rt', 'zrt', 'nyrt') THEN 0.9
            ELSE 0.55 END
$$;

-- Whether the words two cores share come in the same order in both (words
-- told by their first three letters, "és" no word): "Szolgáltató és
-- Kereskedelmi" and "Szolg. & Ker." do, "Ker. és Szolg." does not. The word
-- score counts the words alone; among names it puts level, the one in the
-- same order is more often the same firm.
CREATE OR REPLACE FUNCTION public.kavro_sorrend(mag_a text, mag_b text) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$
WITH a AS (SELECT left(rtrim(u.x, '.'), 3) AS t, u.i FROM unnest(string_to_array(mag_a, ' ')) WITH ORDINALITY AS u(x, i)
            WHERE u.x NOT IN ('', 'es')),
     b AS (SELECT left(rtrim(u.x, '.'), 3) AS t, u.i FROM unnest(string_to_array(mag_b, ' ')) WITH ORDINALITY AS u(x, i)
            WHERE u.x NOT IN ('', 'es'))
SELECT (SELECT array_agg(a.t ORDER BY a.i) FROM a WHERE a.t IN (SELECT b.t FROM b))
       IS NOT DISTINCT FROM (SELECT array_agg(b.t ORDER BY b.i) FROM b WHERE b.t IN (SELECT a.t FROM a))
$$;

-- How well two names agree, 0..1, as the ranking sees them: their cores word
-- by word (kavro_mag_szopont) times the legal forms' share.
CREATE OR REPLACE FUNCTION public.kavro_nev_szopont(mag_a text, forma_a text, mag_b text, forma_b text)
    RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$ SELECT (public.kavro_mag_szopont(mag_a, mag_b) * public.kavro_forma_szorzo(forma_a, forma_b))::real $$;

-- The trigram similarity of two cores, for the sure band (schema/band.sql),
-- whose thresholds were chosen on it, and the manual search. A typo weighs
-- more here than in the word score, which the band needs: "Szalai Tanácsadó"
-- and "Zalai Tanácsadó" are two firms as often as one.
-- A core's abbreviations ("szamitastechn.") read as the word of the other core
-- they begin ("szamitastechnikai"), or as a trade word of the other core
-- whose full spelling they begin ("kereske." as "ker", from "kereskedelmi"),
-- or without the period when none.
CREATE OR REPLACE FUNCTION public.kavro_mag_kifejtve(mag text, masik text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$
SELECT string_agg(CASE WHEN right(x, 1) = '.'
                       THEN coalesce((SELECT y FROM unnest(string_to_array(replace(masik, '.', ''), ' ')) AS y
                                       WHERE left(y, length(x) - 1) = rtrim(x, '.') LIMIT 1),
                                     (SELECT d.value FROM jsonb_each_text(public.kavro_szakszavak()) AS d
                                       WHERE left(d.key, length(x) - 1) = rtrim(x, '.') AND d.value ~ '^[a-z]'
                                         AND d.value = ANY (string_to_array(masik, ' '))
                                       LIMIT 1),
                                     rtrim(x, '.'))
                       ELSE x END, ' ' ORDER BY i)
  FROM unnest(string_to_array(mag, ' ')) WITH ORDINALITY AS u(x, i)
$$;

-- Trigram similarity of two cores, abbreviations read as the words they begin.
CREATE OR REPLACE FUNCTION public.kavro_mag_pont(mag_a text, mag_b text) RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$
SELECT CASE WHEN strpos(mag_a, '.') = 0 AND strpos(mag_b, '.') = 0 THEN public.similarity(mag_a, mag_b)
            ELSE public.similarity(public.kavro_mag_kifejtve(mag_a, mag_b), public.kavro_mag_kifejtve(mag_b, mag_a)) END
$$;

CREATE OR REPLACE FUNCTION public.kavro_nev_pont(mag_a text, forma_a text, mag_b text, forma_b text)
    RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$ SELECT (public.kavro_mag_pont(mag_a, mag_b) * public.kavro_forma_szorzo(forma_a, forma_b))::real $$;

-- The first 8 digits of a tax number (the taxpayer's own number), NULL when it
-- has fewer. For the optional tax number columns; an index on
-- kavro_adoszam8(<column>) keeps their look-up fast on large tables.
CREATE OR REPLACE FUNCTION public.kavro_adoszam8(adoszam text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$
SELECT CASE WHEN length(d) >= 8 THEN left(d, 8) END
  FROM (SELECT regexp_replace(adoszam, '[^0-9]', '', 'g') AS d) s
$$;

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
AS $$ SELECT public.kavro_jelolt_kulcsok(public.kavro_nev_jelolt(nev)) $$;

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
AS $$ SELECT public.kavro_jelolt_szavak(public.kavro_nev_jelolt(nev)) $$;

-- A word's d keys as kavro_jelolt_szavak writes them: the word itself and,
-- for four letters or more, the word with each one letter left out.
CREATE OR REPLACE FUNCTION public.kavro_d_kulcsok(x text) RETURNS text[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$
SELECT ARRAY['d' || x] || CASE WHEN length(x) >= 4
                               THEN ARRAY(SELECT 'd' || overlay(x PLACING '' FROM j FOR 1)
                                            FROM generate_series(1, length(x)) AS j)
                               ELSE '{}'::text[] END
$$;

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
AS $$
SELECT (array_remove(array_remove(string_to_array(public.kavro_jelolt_mag(jelolt), ' '), 'es'), ''))[1:8]
$$;

-- The groups of kavro_szo_csoport of every word of a core, in order.
CREATE OR REPLACE FUNCTION public.kavro_szo_csoportok(w text[], hibaval boolean DEFAULT true) RETURNS text[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$
SELECT ARRAY(SELECT public.kavro_szo_csoport(w, i, hibaval) FROM generate_series(1, cardinality(w)) AS i ORDER BY i)
$$;

-- The groups joined into one query, every group required, the kihagy-th
-- (and the next kihagy_db - 1) left out. NULL when no group is left.
CREATE OR REPLACE FUNCTION public.kavro_csoportok_kerdes(csoportok text[], kihagy integer DEFAULT 0,
                                                         kihagy_db integer DEFAULT 1) RETURNS tsquery
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$
SELECT nullif(array_to_string(csoportok[:kihagy - 1] || csoportok[kihagy + kihagy_db:], ' & '), '')::tsquery
$$;

-- The query for kavro_jelolt_szavak that a name's words ask: for each word one
-- group of its spellings (kavro_szo_csoport), every group required; with
-- kihagy > 0, the kihagy-th word's group left out (a word one name has and
-- the other has not). NULL when no word is left.
CREATE OR REPLACE FUNCTION public.kavro_szo_kerdes(jelolt text, kihagy integer DEFAULT 0) RETURNS tsquery
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$
SELECT public.kavro_csoportok_kerdes(public.kavro_szo_csoportok(public.kavro_kerdes_szavai(jelolt)), kihagy)
$$;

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
AS $$
SELECT '(' || (SELECT string_agg(DISTINCT quote_literal(a), ' | ')
                 FROM unnest(public.kavro_d_kulcsok(p.u || p.v) || ('d' || p.v || p.u)) AS a)
           || CASE WHEN right(w[k + 1], 1) = '.' AND length(p.v) >= 3
                   THEN ' | ' || quote_literal('x' || p.u || p.v) || ':*' ELSE '' END
           || ')'
  FROM (SELECT rtrim(w[k], '.') AS u, rtrim(w[k + 1], '.') AS v) p
 WHERE k >= 1 AND k < cardinality(w) AND p.u <> '' AND p.v <> ''
   -- Two trade words ("Termelő és Kereskedelmi"): the normalising splits them
   -- where the other name runs them together, and thousands of names hold them.
   AND NOT (public.kavro_szakszo_teljes() ? p.u AND public.kavro_szakszo_teljes() ? p.v)
$$;

-- The name as the rough score before the cut of kavro_javaslatok compares
-- it: lower case, accents folded, a written-out legal form in its short
-- spelling. Written out ("Betéti Társaság") a form outweighed a typo in the
-- trigram similarity, and namesakes spelt right with a short form pushed the
-- right name out of the names scored. Plain replacements, no pattern: this
-- runs for up to a thousand names a look-up. A sql function declared STABLE
-- like unaccent(), so that it is inlined where it is called.
CREATE OR REPLACE FUNCTION public.kavro_durva(nev text) RETURNS text
    LANGUAGE sql STABLE STRICT PARALLEL SAFE
AS $$
SELECT replace(replace(replace(replace(replace(replace(replace(replace(replace(
           public.unaccent('public.unaccent'::regdictionary, lower(nev)),
           'zartkoruen mukodo reszvenytarsasag', 'zrt'), 'zartkoru mukodo reszvenytarsasag', 'zrt'),
           'nyilvanosan mukodo reszvenytarsasag', 'nyrt'), 'korlatolt felelossegu tarsasag', 'kft'),
           'beteti tarsasag', 'bt'), 'kozkereseti tarsasag', 'kkt'), 'kozhasznu tarsasag', 'kht'),
           'egyeni vallalkozo', 'ev'), 'reszvenytarsasag', 'rt')
$$;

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
                    AS $f$ SELECT %s $f$', body);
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
-- Version 10 had no p_szak: a call with six arguments would find two
-- functions, so that one is dropped first (its privileges are granted again
-- at the end).
DROP FUNCTION IF EXISTS public.kavro_durva_legjobbak(integer[], text[], text, text, integer, double precision);
CREATE OR REPLACE FUNCTION public.kavro_durva_legjobbak(p_kodok integer[], p_nevek text[], p_durva text,
                                                        p_forma text, p_db integer, p_bonus double precision,
                                                        p_szak boolean)
    RETURNS integer[]
    LANGUAGE plpgsql STABLE
    SET plan_cache_mode = force_generic_plan
    SET jit = off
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
             WHERE NOT EXISTS (SELECT 1 FROM partner_kodok k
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
-- Version 7 named this function's parameters without the p_, and CREATE OR
-- REPLACE cannot rename a parameter: a run over version 7 stopped here, with
-- the functions below left as they were. Such a one is dropped first (its
-- privileges are granted again at the end).
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_proc
                WHERE oid = to_regprocedure('public.kavro_durva_vagas(tsquery[], integer, text, text, integer, double precision)')
                  AND proargnames[1] <> 'p_kerdesek') THEN
        DROP FUNCTION public.kavro_durva_vagas(tsquery[], integer, text, text, integer, double precision);
    END IF;
END
$$;
CREATE OR REPLACE FUNCTION public.kavro_durva_vagas(p_kerdesek tsquery[], p_osszesen integer, p_durva text,
                                                    p_forma text, p_db integer, p_bonus double precision)
    RETURNS integer[]
    LANGUAGE plpgsql STABLE
    SET plan_cache_mode = force_generic_plan
    SET max_parallel_workers_per_gather = 0
    -- A plan for any query is costed for thousands of names: compiling it
    -- (JIT) took longer than running it.
    SET jit = off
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
                  FROM (SELECT p3.kod, p3.nev FROM partner_3 p3
                         WHERE public.kavro_nev_szavak(p3.nev) @@ g[1] AND p3.kod <> 0
                         LIMIT l_resz) p3;
            WHEN 2 THEN
                SELECT array_agg(p3.kod), array_agg(p3.nev::text) INTO k, n
                  FROM (SELECT p3.kod, p3.nev FROM partner_3 p3
                         WHERE public.kavro_nev_szavak(p3.nev) @@ g[1] AND public.kavro_nev_szavak(p3.nev) @@ g[2]
                           AND p3.kod <> 0
                         LIMIT l_resz) p3;
            WHEN 3 THEN
                SELECT array_agg(p3.kod), array_agg(p3.nev::text) INTO k, n
                  FROM (SELECT p3.kod, p3.nev FROM partner_3 p3
                         WHERE public.kavro_nev_szavak(p3.nev) @@ g[1] AND public.kavro_nev_szavak(p3.nev) @@ g[2]
                           AND public.kavro_nev_szavak(p3.nev) @@ g[3] AND p3.kod <> 0
                         LIMIT l_resz) p3;
            ELSE
                SELECT array_agg(p3.kod), array_agg(p3.nev::text) INTO k, n
                  FROM (SELECT p3.kod, p3.nev FROM partner_3 p3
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
DROP FUNCTION IF EXISTS public.kavro_reszek_olvasasa(tsquery[], integer);

-- The best unpaired billing partners for one logistics partner, best first, at
-- most p_db of them. A billing partner named by a complete pair (both codes
-- non-zero) is never offered; a half row does not count.
--
-- Where the candidates come from, each step only while fewer than p_db
-- unpaired names are found:
--   the names with the same words and legal form (kavro_nev_kulcsok), those
--   spelt most nearly alike of up to olvas;
--   the names with every word of this one, each spelt alike (the word keys,
--   kavro_nev_szavak; a note in brackets left out; with and without a word
--   or two after a dash at the end); when these are fewer than the rough
--   cut keeps, or a word is cut short, also
--   the names that write two neighbouring words as one with a slip;
--   the names with every word but one, one look-up for each word left out;
--   the names with a word that begins as one of this one's;
--   on a billing table of 100,000 names at most, the p_kor nearest cores by
--   the trigram index; on a larger one, the names with a word that begins
--   with the same three letters.
-- Each look-up of word keys reads a bounded number of names (olvas), orders
-- them by a rough score (kavro_durva, cheap to compute, its trade words in
-- their one spelling) and keeps the best unpaired ones (vagas) for scoring,
-- so that namesakes of a common word cannot push the right one out unscored;
-- a look-up of several queries (a word left out in each) keeps each query's
-- best in turns. Every candidate is then
-- scored on the whole name (kavro_nev_szopont); equal scores are ordered by
-- spelling, a tie staying a tie. The nearest-name search is the last
-- resort: on a million names made of a few dozen words it visits a large
-- part of the trigram index (0.2 to 1.7 s), where a key look-up reads a few
-- index pages.
--
-- With tax number columns (p_ado_3 of partner_3, p_ado_4 of partner_4) every
-- partner whose first 8 digits agree joins the candidates, and agreement
-- lifts a candidate above every candidate without it.
--
-- j_masnak, for a candidate of at least 50%: the other unpaired logistics
-- partners that it suits at least as well as this one and whose best
-- candidate it is too: the competing claims the operator should weigh before
-- giving it to this one. Looked for among logistics names that share a key
-- with it (the same words and legal form when it suits this one fully; not a
-- key of trade words alone; ten at most, so the count stops at 10); "best" is
-- checked against their own candidates by key, for two of them at most in one
-- call (the same core and legal form needs no check: nothing suits better).
--
-- The statements built for the name at hand (EXECUTE) are planned for it
-- each time. The others, the look-ups for competing claims among them, are
-- the same statement for every candidate and every name: planned once per
-- session, where planning each cost as much as running it (a plan for any
-- keys still reads the key index: computing the keys for every name is
-- costed far higher).
CREATE OR REPLACE FUNCTION public.kavro_javaslatok(p_kod integer, p_db integer, p_kor integer DEFAULT 20,
                                                   p_ado_3 name DEFAULT NULL, p_ado_4 name DEFAULT NULL)
    RETURNS TABLE (j_kod integer, j_nev text, j_pont real, j_nevpont real, j_forma text, j_l_forma text,
                   j_ado boolean, j_masnak integer)
    LANGUAGE plpgsql STABLE
    SET plan_cache_mode = force_generic_plan
    -- Compiling a statement (JIT) costs more than running it.
    SET jit = off
    SET pg_trgm.similarity_threshold = 0.25
    -- Each statement reads a few dozen rows: starting parallel workers for it
    -- costs more than it saves.
    SET max_parallel_workers_per_gather = 0
AS $$
DECLARE
    -- In the table's collation, as the keys below are (see there): in C,
    -- lower() leaves accented capitals alone.
    l_nev text COLLATE "default";
    l_jelolt text;
    l_durva text;
    l_kerdes tsquery;
    l_szavak text[];
    l_zarojel text;
    l_kotojel text;
    l_kotojel_kerdes tsquery;
    l_csoportok text[];
    -- The best names found, scored (jsonb, one object a name, best first),
    -- and the words of their cores.
    l_sorok jsonb;
    l_mag_szavak text;
    -- When the best scores below ket_hiba_alatt: the words of this name
    -- (places in l_szavak) that a word of the best names spells one slip
    -- otherwise, and that spelling.
    l_hol integer[];
    l_javitott text[];
    ket_hiba_alatt constant real := 0.9;
    l_pontozas text;
    -- How many unpaired names each rough cut keeps for scoring.
    vagas constant integer := 30;
    -- The rough score's bonus for this name's legal form as the last word.
    vegi_forma constant double precision := 0.2;
    -- How many names a look-up of word keys reads, all its queries together.
    olvas constant integer := 1000;
    -- The same for the look-ups of two words run together with a slip.
    osszeirt_olvas constant integer := 100;
    l_mag text;
    l_forma text;
    -- The keys asked of the key indexes (also c_kulcsok, o_kulcsok) are in
    -- the indexes' collation: called with name arguments (the tax number
    -- columns), the function's text variables take their collation (C), and
    -- a plan made for such keys could not use the indexes.
    l_kulcsok text[] COLLATE "default";
    l_ado text;
    ado_3 text := 'NULL::text';
    tax boolean := p_ado_3 IS NOT NULL AND p_ado_4 IS NOT NULL;
    pool integer[];
    l_kodok integer[];
    l_nevek text[];
    more integer[];
    more2 integer[];
    c record;
    c_kulcsok text[] COLLATE "default";
    o_jelolt text;
    o_mag text;
    o_forma text;
    o_kulcsok text[] COLLATE "default";
    s real;
    checks integer := 0;
    beaten boolean;
BEGIN
    SELECT p4.nev, public.kavro_nev_jelolt(p4.nev) INTO l_nev, l_jelolt FROM partner_4 p4 WHERE p4.kod = p_kod AND p4.kod <> 0;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    l_mag := public.kavro_jelolt_mag(l_jelolt);
    l_forma := public.kavro_jelolt_forma(l_jelolt);
    l_kulcsok := public.kavro_jelolt_kulcsok(l_jelolt);
    IF tax THEN
        EXECUTE format('SELECT public.kavro_adoszam8(p4.%I::text) FROM partner_4 p4 WHERE p4.kod = $1', p_ado_4)
           INTO l_ado USING p_kod;
        ado_3 := format('public.kavro_adoszam8(p3.%I::text)', p_ado_3);
    END IF;

    l_durva := public.kavro_durva(l_nev);
    -- The same words and legal form: of up to olvas such names, the unpaired
    -- ones spelt most nearly alike. Namesakes of a common name are dozens
    -- ("Salgótarjáni Szolgáltató és Kereskedelmi Bt." for "Salgótarjáni Ker.
    -- és Szolg. Bt."), and the first of them in the table's order were any.
    SELECT array_agg(p3.kod), array_agg(p3.nev::text)
      INTO l_kodok, l_nevek
      FROM (SELECT p3.kod, p3.nev FROM partner_3 p3
             WHERE public.kavro_nev_kulcsok(p3.nev) @> l_kulcsok[1:1] AND p3.kod <> 0
             LIMIT olvas) p3;
    pool := public.kavro_durva_legjobbak(l_kodok, l_nevek, l_durva, l_forma, 2 * p_db + 10, 0, false);
    -- Names with every word of this one, each spelt alike; when fewer than
    -- p_db, also those with every word but one. At most olvas names a
    -- look-up are read, ordered by the rough score and the best vagas
    -- scored.
    IF cardinality(pool) < p_db THEN
        l_szavak := public.kavro_kerdes_szavai(l_jelolt);
        -- A note in brackets ("(Szolnok)", a branch's town) is seldom in the
        -- other system's name: the words are looked up without it.
        IF strpos(l_nev, '(') > 0 THEN
            l_zarojel := public.kavro_nev_jelolt(regexp_replace(l_nev, '\([^()]*\)?', ' ', 'g'));
            IF rtrim(l_zarojel, ' ABCDEFGHIJKLMNOPQRSTUVWXYZ') <> '' THEN -- more than a legal form
                l_szavak := public.kavro_kerdes_szavai(l_zarojel);
            END IF;
        END IF;
        l_csoportok := public.kavro_szo_csoportok(l_szavak);
        l_kerdes := public.kavro_csoportok_kerdes(l_csoportok);
        IF l_kerdes IS NOT NULL THEN
            -- A word or two after a dash at the end ("Tolnai Építőipari - Eger
            -- Bt.") is mostly a branch's town too, but may be a second name
            -- ("Kovács - Nagy Kft."): the words are looked up both with it
            -- and without it.
            IF l_nev ~ ' [-–] ' THEN
                l_kotojel := public.kavro_nev_jelolt(regexp_replace(l_nev, ' [-–] \S+(?: \S+){0,3}$', ''));
                IF rtrim(l_kotojel, ' ABCDEFGHIJKLMNOPQRSTUVWXYZ') <> '' THEN -- more than a legal form
                    l_kotojel_kerdes := public.kavro_szo_kerdes(l_kotojel);
                END IF;
            END IF;
            more := public.kavro_durva_vagas(ARRAY[l_kerdes, nullif(l_kotojel_kerdes, l_kerdes)],
                                             olvas, l_durva, l_forma, vagas, vegi_forma);
            pool := pool || more;
            -- Two of its words written as one, with a slip, in the other
            -- name, when the words found fewer names than the rough cut keeps
            -- (a word spelt as no other name spells it): one look-up for each
            -- two neighbours, each bounded to its share of osszeirt_olvas
            -- names. Where the words are common, the names they find are many,
            -- and a look-up for each two of them run together cost more than
            -- all the rest. Also where a word is cut short ("Nyírségi Húsi."
            -- for "Nyírségihúsipari"): the words then find the namesakes of
            -- every word the abbreviation begins.
            IF cardinality(more) < vagas OR strpos(l_mag, '.') > 0 THEN
                more2 := public.kavro_durva_vagas(ARRAY(
                    SELECT CASE WHEN o.kerdes IS NULL THEN j.kerdes ELSE j.kerdes && o.kerdes END
                      FROM generate_series(1, cardinality(l_szavak) - 1) AS i,
                           LATERAL (SELECT public.kavro_osszeirt_csoport(l_szavak, i)::tsquery AS kerdes) j,
                           LATERAL (SELECT public.kavro_csoportok_kerdes(l_csoportok, i, 2) AS kerdes) o),
                    osszeirt_olvas, l_durva, l_forma, vagas, vegi_forma);
                pool := pool || more2;
            END IF;
            IF cardinality(more) < p_db THEN
                -- One look-up for each word left out, each bounded to its
                -- share of the olvas names: in one query for all, a common
                -- word's thousands of names (a town, a trade) filled them all
                -- before a rarer word's few were read, and the right name was
                -- often among those few. Trade words without their full
                -- spellings with a slip: these look-ups leave the rare word
                -- out, and the common ones find thousands of names.
                l_csoportok := public.kavro_szo_csoportok(l_szavak, false);
                more := public.kavro_durva_vagas(ARRAY(
                    SELECT public.kavro_csoportok_kerdes(l_csoportok, i) FROM generate_series(1, cardinality(l_szavak)) AS i),
                    olvas, l_durva, l_forma, vagas, vegi_forma);
                pool := pool || more;
            END IF;
        END IF;
    END IF;
    -- Still too few: the names with a word that begins as one of this one's
    -- (its first four letters; a shorter word whole), the same bound.
    pool := ARRAY(SELECT DISTINCT u FROM unnest(pool) AS u);
    IF cardinality(pool) < p_db THEN
        SELECT string_agg(DISTINCT quote_literal(CASE WHEN length(x) >= 4 THEN 'p' || left(x, 4) ELSE 'x' || x END), ' | ')::tsquery
          INTO l_kerdes
          FROM unnest(string_to_array(replace(l_mag, '.', ''), ' ')) AS x
         WHERE x NOT IN ('', 'es');
        IF l_kerdes IS NOT NULL THEN
            more := public.kavro_durva_vagas(ARRAY[l_kerdes], olvas, l_durva, l_forma, vagas, vegi_forma);
            pool := ARRAY(SELECT DISTINCT u FROM unnest(pool || more) AS u);
        END IF;
    END IF;
    -- Still too few: the nearest names by the trigram index, down to a
    -- similarity of 0.25 (pg_trgm.similarity_threshold, set for this
    -- function), where the billing table is small enough for that to be quick
    -- (100,000 names). The search cannot be cut short: on look-alike names it
    -- visits most of the index before its first row (0.2 to 1 s on a million
    -- names, whatever the threshold), and a statement timeout does not reach a
    -- statement inside a function. On a larger table the names with a word
    -- that begins with the same three letters as one of this one's come
    -- instead, read like the key searches above: 1,000 names at most.
    IF cardinality(pool) < p_db THEN
        IF (SELECT t.reltuples FROM pg_class t WHERE t.oid = 'partner_3'::regclass) <= 100000 THEN
            EXECUTE $q$
                SELECT coalesce(array_agg(n.kod), '{}')
                  FROM (SELECT p3.kod FROM partner_3 p3
                         WHERE p3.kod <> 0 AND public.kavro_nev_mag(p3.nev) OPERATOR(public.%) $1
                         ORDER BY public.kavro_nev_mag(p3.nev) OPERATOR(public.<->) $1
                         LIMIT 3 * $2 + 10) n
                 WHERE NOT EXISTS (SELECT 1 FROM partner_kodok k
                                    WHERE k.partner_kod_3 = n.kod
                                      AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
                $q$ INTO more USING l_mag, p_kor;
            pool := pool || more[1:p_kor];
        ELSE
            SELECT string_agg(DISTINCT quote_literal('p' || left(x, 3)), ' | ')::tsquery
              INTO l_kerdes
              FROM unnest(string_to_array(replace(l_mag, '.', ''), ' ')) AS x
             WHERE length(x) >= 4;
            IF l_kerdes IS NOT NULL THEN
                more := public.kavro_durva_vagas(ARRAY[l_kerdes], olvas, l_durva, l_forma, vagas, vegi_forma);
                pool := ARRAY(SELECT DISTINCT u FROM unnest(pool || more) AS u);
            END IF;
        END IF;
    END IF;

    -- The candidates scored, the best p_db of them in order as one array,
    -- with the best score and the words of their cores.
    l_pontozas := format($q$
        WITH pool AS (
            SELECT DISTINCT u.kod FROM unnest($1::integer[]) AS u(kod)
            UNION
            (SELECT p3.kod FROM partner_3 p3
              WHERE $4::text IS NOT NULL AND %1$s = $4 AND p3.kod <> 0
                AND NOT EXISTS (SELECT 1 FROM partner_kodok k
                                 WHERE k.partner_kod_3 = p3.kod
                                   AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
              LIMIT 10)
        ), named AS MATERIALIZED (
            -- Materialised, each step: inlined, the planner would normalise
            -- and score every name again for the filter and the sort.
            SELECT p3.kod, p3.nev::text AS nev, public.kavro_nev_jelolt(p3.nev) AS jelolt, %1$s AS ado
              FROM pool JOIN partner_3 p3 ON p3.kod = pool.kod
        ), parts AS MATERIALIZED (
            SELECT n.*, public.kavro_jelolt_mag(n.jelolt) AS mag, public.kavro_jelolt_forma(n.jelolt) AS forma
              FROM named n
        ), scored AS MATERIALIZED (
            SELECT x.kod, x.nev, x.jelolt, x.mag, x.forma, x.nevpont,
                   (x.nevpont * public.kavro_forma_szorzo(x.forma, $3))::real AS pont,
                   CASE WHEN $4::text IS NULL OR x.ado IS NULL THEN NULL ELSE x.ado = $4 END AS ado
              FROM (SELECT p.*, public.kavro_mag_szopont(p.mag, $2) AS nevpont FROM parts p) x
        ), ranked AS MATERIALIZED (
            SELECT s.*,
                   (CASE WHEN s.ado THEN 0.9 + 0.1 * s.pont
                         WHEN NOT s.ado THEN 0.45 * s.pont
                         WHEN $5 THEN 0.9 * s.pont
                         ELSE s.pont END)::real AS vegso
              FROM scored s
             WHERE s.pont > 0 OR s.ado
        )
        -- Equal scores in an order, a tie staying a tie, told only for the
        -- names that may make the list: the shared words in the same order
        -- first, then the nearer spelling ("Vrga" is nearer "Vagra" than
        -- "Kecskeméti"), then the spelling as written (abbreviated where this
        -- one is, the same legal form's spelling).
        SELECT r.*,
               CASE WHEN rank() OVER w <= $6 THEN public.kavro_sorrend(r.mag, $2) END AS sorrend,
               CASE WHEN rank() OVER w <= $6 THEN public.kavro_mag_pont(r.mag, $2) END AS hasonlo,
               CASE WHEN rank() OVER w <= $6 THEN public.similarity(public.kavro_durva(r.nev), $7) END AS betu
          FROM ranked r
        WINDOW w AS (ORDER BY r.vegso DESC)
         ORDER BY vegso DESC, sorrend DESC, hasonlo DESC, betu DESC, kod
         LIMIT $6
        $q$, ado_3);
    l_pontozas := 'SELECT coalesce(jsonb_agg(to_jsonb(s) ORDER BY s.vegso DESC, s.sorrend DESC, s.hasonlo DESC, s.betu DESC, s.kod), ''[]''),'
                  ' max(s.vegso), string_agg(s.mag, '' '') FROM (' || l_pontozas || ') s';
    EXECUTE l_pontozas INTO l_sorok, s, l_mag_szavak USING pool, l_mag, l_forma, l_ado, tax, p_db, l_durva;
    -- A word with a slip where the right name has another slip in it
    -- ("VSZPRÉMI Őrző-Védő" for "Veeszprémi Őrző-Védő"): the word then meets
    -- the right spelling, which is a town's or a common name's, and the
    -- names spelt right took every place. When the best found scores below
    -- ket_hiba_alatt, each word of six letters or more (not a trade word, not
    -- cut short) that a word of the best names spells one slip otherwise
    -- asks for the names with that spelling with a slip, not as it is, and
    -- with the other words. These join the best found so far, scored again.
    IF coalesce(s, 0) < ket_hiba_alatt THEN
        l_szavak := coalesce(l_szavak, public.kavro_kerdes_szavai(l_jelolt));
        SELECT array_agg(i), array_agg(j.x) INTO l_hol, l_javitott
          FROM generate_series(1, cardinality(l_szavak)) AS i,
               LATERAL (SELECT DISTINCT rtrim(m.x, '.') AS x
                          FROM unnest(string_to_array(l_mag_szavak, ' ')) AS m(x)
                         WHERE right(m.x, 1) <> '.' AND m.x <> l_szavak[i]
                           AND abs(length(m.x) - length(l_szavak[i])) <= 1
                           AND public.kavro_elteres(l_szavak[i], m.x) = 1) j
         WHERE length(l_szavak[i]) >= 6 AND right(l_szavak[i], 1) <> '.'
           AND NOT public.kavro_szakszo_teljes() ? l_szavak[i];
        IF l_hol IS NOT NULL THEN
            l_csoportok := public.kavro_szo_csoportok(l_szavak, false);
            more := public.kavro_durva_vagas(ARRAY(
                SELECT public.kavro_csoportok_kerdes(
                           l_csoportok[:u.i - 1]
                           || ('(' || (SELECT string_agg(quote_literal(k), ' | ') FROM unnest(public.kavro_d_kulcsok(u.x)) AS k)
                               || ') & !' || quote_literal('x' || u.x))
                           || l_csoportok[u.i + 1:])
                  FROM unnest(l_hol, l_javitott) AS u(i, x)),
                osszeirt_olvas, l_durva, l_forma, vagas, vegi_forma);
            more := ARRAY(SELECT u FROM unnest(more) AS u WHERE u <> ALL (pool));
            IF cardinality(more) > 0 THEN
                EXECUTE l_pontozas INTO l_sorok, s, l_mag_szavak
                  USING ARRAY(SELECT (e ->> 'kod')::integer FROM jsonb_array_elements(l_sorok) AS e) || more,
                        l_mag, l_forma, l_ado, tax, p_db, l_durva;
            END IF;
        END IF;
    END IF;

    FOR c IN SELECT r.* FROM jsonb_array_elements(l_sorok) WITH ORDINALITY AS e(v, n),
                             LATERAL jsonb_to_record(e.v) AS r(kod integer, nev text, jelolt text, mag text, forma text,
                                                               nevpont real, pont real, vegso real, ado boolean)
              ORDER BY e.n
    LOOP
        j_masnak := 0;
        IF c.pont >= 0.5 THEN
            -- Not by a key of trade words alone ("~ker szolg"): thousands of
            -- names share it, the first 40 of them are any 40, and building
            -- the list of them was the slowest step of the slowest calls.
            c_kulcsok := ARRAY(SELECT k.k FROM unnest(public.kavro_jelolt_kulcsok(c.jelolt)) WITH ORDINALITY AS k(k, i)
                                WHERE left(k.k, 1) = '='
                                   OR EXISTS (SELECT 1 FROM unnest(string_to_array(substr(k.k, 2), ' ')) AS x
                                               WHERE NOT public.kavro_szakszo_teljes() ? x)
                                ORDER BY k.i);
            IF c.pont >= 1 THEN
                c_kulcsok := c_kulcsok[1:1];
            END IF;
            FOR o_jelolt IN
                SELECT public.kavro_nev_jelolt(n.nev)
                  FROM (SELECT p4.kod, p4.nev FROM partner_4 p4
                         WHERE public.kavro_nev_kulcsok(p4.nev) && c_kulcsok
                           AND p4.kod <> 0 AND p4.kod <> p_kod
                         LIMIT 40) n
                 WHERE NOT EXISTS (SELECT 1 FROM partner_kodok k
                                    WHERE k.partner_kod_4 = n.kod
                                      AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
                 LIMIT 10
            LOOP
                o_mag := public.kavro_jelolt_mag(o_jelolt);
                o_forma := public.kavro_jelolt_forma(o_jelolt);
                s := public.kavro_nev_szopont(c.mag, c.forma, o_mag, o_forma);
                CONTINUE WHEN s < c.pont;
                IF s < 1 THEN
                    checks := checks + 1;
                    CONTINUE WHEN checks > 2;
                    o_kulcsok := public.kavro_jelolt_kulcsok(o_jelolt);
                    SELECT coalesce(bool_or(public.kavro_nev_szopont(public.kavro_jelolt_mag(b.j),
                                                                  public.kavro_jelolt_forma(b.j), o_mag, o_forma) > s),
                                    false)
                      INTO beaten
                      FROM (SELECT public.kavro_nev_jelolt(n.nev) AS j
                              FROM (SELECT p3.kod, p3.nev FROM partner_3 p3
                                     WHERE public.kavro_nev_kulcsok(p3.nev) && o_kulcsok AND p3.kod <> 0
                                     LIMIT 25) n
                             WHERE NOT EXISTS (SELECT 1 FROM partner_kodok k
                                                WHERE k.partner_kod_3 = n.kod
                                                  AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
                             LIMIT 10) b;
                    CONTINUE WHEN beaten;
                END IF;
                j_masnak := j_masnak + 1;
            END LOOP;
        END IF;
        j_kod := c.kod;
        j_nev := c.nev;
        j_pont := c.vegso;
        j_nevpont := c.nevpont;
        j_forma := c.forma;
        j_l_forma := l_forma;
        j_ado := c.ado;
        RETURN NEXT;
    END LOOP;
END
$$;

-- Raised whenever the functions above change what they return.
CREATE OR REPLACE FUNCTION public.kavro_javaslat_verzio() RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$ SELECT 11 $$;

-- Nearest names first (ORDER BY core <-> core) needs GiST. A signature of 256
-- bytes rather than the default 12 keeps names of 20 to 60 letters apart: on a
-- million look-alike names it made a nearest-name search 3 to 5 times faster.
-- Only the billing side is searched that way; the logistics side's trigram
-- index of version 1 is not read any more.
DROP INDEX IF EXISTS partner_4_nev_mag_trgm_idx;
SET maintenance_work_mem = '256MB';
-- Indexes built by a version older than the last change of the normalisation
-- (kavro_nev_mag, kavro_nev_kulcsok, kavro_nev_szavak) are rebuilt: they hold
-- what the old functions returned. Raise normalisation_changed to the new
-- version whenever such a change is made. Those missing are made below.
DO $$
DECLARE
    old integer := current_setting('kavro.javaslat_regi_verzio')::integer;
    normalisation_changed constant integer := 11;
    idx text;
BEGIN
    IF old > 0 AND old < normalisation_changed THEN
        RAISE NOTICE 'suggest.sql: the normalisation changed since version %, rebuilding the name indexes', old;
        FOREACH idx IN ARRAY ARRAY['partner_3_nev_mag_trgm_idx', 'partner_3_nev_kulcs_idx', 'partner_4_nev_kulcs_idx',
                                   'partner_3_nev_szo_idx'] LOOP
            IF to_regclass(idx) IS NOT NULL THEN
                EXECUTE format('REINDEX INDEX %I', idx);
            END IF;
        END LOOP;
    END IF;
END
$$;
CREATE INDEX IF NOT EXISTS partner_3_nev_mag_trgm_idx
    ON partner_3 USING gist (public.kavro_nev_mag(nev) public.gist_trgm_ops (siglen = 256));
-- The name keys of both sides. Written straight into the index rather than
-- through a pending list: the lists are read far more often than written.
CREATE INDEX IF NOT EXISTS partner_3_nev_kulcs_idx
    ON partner_3 USING gin (public.kavro_nev_kulcsok(nev)) WITH (fastupdate = off);
CREATE INDEX IF NOT EXISTS partner_4_nev_kulcs_idx
    ON partner_4 USING gin (public.kavro_nev_kulcsok(nev)) WITH (fastupdate = off);
-- The typo-tolerant word keys of the billing names.
CREATE INDEX IF NOT EXISTS partner_3_nev_szo_idx
    ON partner_3 USING gin (public.kavro_nev_szavak(nev)) WITH (fastupdate = off);

-- Whether a billing or logistics partner is paired is asked for every
-- candidate: the pair table needs an index on each code (schema/indexes.sql
-- makes them too; made here only when no index starts with the column).
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
                    WHERE i.indrelid = 'partner_kodok'::regclass AND a.attname = 'partner_kod_3') THEN
        CREATE INDEX partner_kodok_kod_3_idx ON partner_kodok (partner_kod_3);
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
                    WHERE i.indrelid = 'partner_kodok'::regclass AND a.attname = 'partner_kod_4') THEN
        CREATE INDEX partner_kodok_kod_4_idx ON partner_kodok (partner_kod_4);
    END IF;
END
$$;

ANALYZE partner_3;
ANALYZE partner_4;

DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'Kavrosoftix_egyesit_User') THEN
        GRANT EXECUTE ON FUNCTION public.kavro_nev_alap(text), public.kavro_nev_jelolt(text),
                                  public.kavro_jelolt_mag(text), public.kavro_jelolt_forma(text),
                                  public.kavro_nev_mag(text), public.kavro_nev_forma(text),
                                  public.kavro_jelolt_kulcsok(text), public.kavro_nev_kulcsok(text),
                                  public.kavro_javaslatok(integer, integer, integer, name, name),
                                  public.kavro_nev_pont(text, text, text, text),
                                  public.kavro_adoszam8(text), public.kavro_javaslat_verzio(),
                                  public.kavro_teljes_par(integer, integer), public.kavro_kiirt_forma(text),
                                  public.kavro_szakszo(text), public.kavro_szakszavak(),
                                  public.kavro_mag_kifejtve(text, text), public.kavro_mag_pont(text, text),
                                  public.kavro_mag_szopont(text, text), public.kavro_nev_szopont(text, text, text, text),
                                  public.kavro_forma_szorzo(text, text), public.kavro_sorrend(text, text),
                                  public.kavro_elteres(text, text),
                                  public.kavro_szakszo_teljes(), public.kavro_szo_pont(text, text),
                                  public.kavro_osszeirt_pont(text, text, text),
                                  public.kavro_jelolt_szavak(text), public.kavro_nev_szavak(text),
                                  public.kavro_szo_kerdes(text, integer), public.kavro_durva(text),
                                  public.kavro_durva_szak(text), public.kavro_d_kulcsok(text),
                                  public.kavro_osszeirt_csoport(text[], integer),
                                  public.kavro_szo_csoport(text[], integer, boolean), public.kavro_kerdes_szavai(text),
                                  public.kavro_szo_csoportok(text[], boolean), public.kavro_csoportok_kerdes(text[], integer, integer),
                                  public.kavro_durva_vagas(tsquery[], integer, text, text, integer, double precision),
                                  public.kavro_durva_legjobbak(integer[], text[], text, text, integer, double precision, boolean)
           TO "Kavrosoftix_egyesit_User";
    ELSE
        RAISE WARNING 'role "Kavrosoftix_egyesit_User" does not exist, no privileges granted';
    END IF;
END
$$;
