-- How well two names agree: word by word (kavro_nev_szopont, the ranking) and
-- by trigrams (kavro_nev_pont, the sure band).

-- How many slips two words are apart, told by what is left of them between
-- their common beginning and end: 0 the same word; 1 one slip (a letter
-- missing, added or wrong, or two neighbours swapped); 2 two slips next to
-- each other at most ("Műűszaki" - "M?szaki", "Hőőfém" - "Hoeem"); 3 more.
CREATE OR REPLACE FUNCTION public.kavro_elteres(a text, b text) RETURNS integer
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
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
BEGIN ATOMIC
    SELECT jsonb_object_agg(r.rovid, r.teljes)
  FROM (SELECT d.value AS rovid, string_agg(d.key, ' ' ORDER BY d.key) AS teljes
          FROM jsonb_each_text(public.kavro_szakszavak()) AS d
         WHERE d.value ~ '^[a-z]' AND length(d.key) > length(d.value)
         GROUP BY d.value) r;
END;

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
    SET search_path = pg_catalog, pg_temp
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
    SET search_path = pg_catalog, pg_temp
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
    SET search_path = pg_catalog, pg_temp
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
RETURN CASE WHEN forma_a IS NULL OR forma_b IS NULL THEN 0.95
            WHEN forma_a = forma_b THEN 1.0
            WHEN 'rt' IN (forma_a, forma_b) AND forma_a IN ('rt', 'zrt', 'nyrt')
                 AND forma_b IN ('rt', 'zrt', 'nyrt') THEN 0.9
            ELSE 0.55 END;

-- Whether the words two cores share come in the same order in both (words
-- told by their first three letters, "és" no word): "Szolgáltató és
-- Kereskedelmi" and "Szolg. & Ker." do, "Ker. és Szolg." does not. The word
-- score counts the words alone; among names it puts level, the one in the
-- same order is more often the same firm.
CREATE OR REPLACE FUNCTION public.kavro_sorrend(mag_a text, mag_b text) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    WITH a AS (SELECT left(rtrim(u.x, '.'), 3) AS t, u.i FROM unnest(string_to_array(mag_a, ' ')) WITH ORDINALITY AS u(x, i)
            WHERE u.x NOT IN ('', 'es')),
     b AS (SELECT left(rtrim(u.x, '.'), 3) AS t, u.i FROM unnest(string_to_array(mag_b, ' ')) WITH ORDINALITY AS u(x, i)
            WHERE u.x NOT IN ('', 'es'))
SELECT (SELECT array_agg(a.t ORDER BY a.i) FROM a WHERE a.t IN (SELECT b.t FROM b))
       IS NOT DISTINCT FROM (SELECT array_agg(b.t ORDER BY b.i) FROM b WHERE b.t IN (SELECT a.t FROM a));
END;

-- How well two names agree, 0..1, as the ranking sees them: their cores word
-- by word (kavro_mag_szopont) times the legal forms' share.
CREATE OR REPLACE FUNCTION public.kavro_nev_szopont(mag_a text, forma_a text, mag_b text, forma_b text)
    RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN (public.kavro_mag_szopont(mag_a, mag_b) * public.kavro_forma_szorzo(forma_a, forma_b))::real;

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
BEGIN ATOMIC
    SELECT string_agg(CASE WHEN right(x, 1) = '.'
                       THEN coalesce((SELECT y FROM unnest(string_to_array(replace(masik, '.', ''), ' ')) AS y
                                       WHERE left(y, length(x) - 1) = rtrim(x, '.') LIMIT 1),
                                     (SELECT d.value FROM jsonb_each_text(public.kavro_szakszavak()) AS d
                                       WHERE left(d.key, length(x) - 1) = rtrim(x, '.') AND d.value ~ '^[a-z]'
                                         AND d.value = ANY (string_to_array(masik, ' '))
                                       LIMIT 1),
                                     rtrim(x, '.'))
                       ELSE x END, ' ' ORDER BY i)
  FROM unnest(string_to_array(mag, ' ')) WITH ORDINALITY AS u(x, i);
END;

-- Trigram similarity of two cores, abbreviations read as the words they begin.
CREATE OR REPLACE FUNCTION public.kavro_mag_pont(mag_a text, mag_b text) RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN CASE WHEN strpos(mag_a, '.') = 0 AND strpos(mag_b, '.') = 0 THEN public.similarity(mag_a, mag_b)
            ELSE public.similarity(public.kavro_mag_kifejtve(mag_a, mag_b), public.kavro_mag_kifejtve(mag_b, mag_a)) END;

CREATE OR REPLACE FUNCTION public.kavro_nev_pont(mag_a text, forma_a text, mag_b text, forma_b text)
    RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN (public.kavro_mag_pont(mag_a, mag_b) * public.kavro_forma_szorzo(forma_a, forma_b))::real;
