-- The band itself: its table, the rule of a sure pair, and the refresh that
-- fills it (the owner's).

DO $$
DECLARE
    v integer := 0;
BEGIN
    IF to_regprocedure('public.kavro_javaslat_verzio()') IS NOT NULL THEN
        EXECUTE 'SELECT public.kavro_javaslat_verzio()' INTO v;
    END IF;
    IF v < 3 THEN
        RAISE EXCEPTION 'band.sql: run suggest.sql (version 3 or later) first';
    END IF;
    IF to_regclass('public.partner_nincs_par') IS NULL THEN
        RAISE EXCEPTION 'band.sql: run decision.sql first (a partner decided to have no counterpart leaves the band)';
    END IF;
END
$$;

-- One row per logistics partner in the band. The names are those the scores
-- were computed from.
CREATE TABLE IF NOT EXISTS public.kavro_biztos (
    partner_kod_4 integer     PRIMARY KEY,
    partner_kod_3 integer     NOT NULL,
    nev_4         text        NOT NULL,
    nev_3         text        NOT NULL,
    pont          real        NOT NULL, -- kavro_nev_pont of the pair, 0..1
    masodik       real,                 -- the best score after it, either side; NULL when none
    frissitve     timestamptz NOT NULL
);
CREATE INDEX IF NOT EXISTS kavro_biztos_kod_3_idx ON public.kavro_biztos (partner_kod_3);

-- When a best candidate is sure. Chosen on a generated labelled set (seed 1)
-- and checked on two others (README, "The sure band"):
--   its score at least kavro_biztos_min_pont(),
--   every other candidate of the logistics partner, and every other logistics
--   partner that the billing partner suits, at least kavro_biztos_min_elony()
--   below it (no tie, no competing claim in either direction), or else every
--   such competitor failing the word check below with the name it competes
--   for and each name's words in the other's order (kavro_biztos_sorrendben):
--   a competitor that lacks a word of the name, or has one the name lacks,
--   is another firm, however close its score,
--   the same legal form on both sides, or none on both,
--   every word of each name found in the other (kavro_biztos_szavak_egyeznek):
--   a score this high still lets one word differ, and a firm of the same
--   trade in the same town differs in one word,
--   no word cut short with a period in either name: "Dun." stands for every
--   word it begins,
--   no two words one slip apart that are both words of the other side too,
--   the rarer used at least a tenth as often as the commoner
--   (kavro_biztos_csuszasok, kavro_biztos_elteres_arany): then they are two
--   words spelt right ("Szalai" and "Zalai"), not one with a typo, which is
--   far rarer than the word it spoils,
--   and both partners met only in blocks small enough to be scored whole: in a
--   crowd of namesakes a competitor might have gone unscored. A crowd of
--   names that share all of a name's words but one (kavro_biztos_reszkulcsok)
--   hides only names that lack that word or spell it otherwise, which the
--   word check turns down: a pair in such crowds alone is sure when each
--   name's words come in the other's order; two firms of the same words in
--   another order ("Kereskedelmi és Szolgáltató" and "Szolgáltató és
--   Kereskedelmi") are namesakes a crowd brings.
CREATE OR REPLACE FUNCTION public.kavro_biztos_min_pont() RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 0.75::real;

CREATE OR REPLACE FUNCTION public.kavro_biztos_min_elony() RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 0.2::real;

-- A word and, for four letters or more, the word with one letter left out:
-- two words one slip apart (a letter missing, added, wrong, or two swapped)
-- share one of these.
CREATE OR REPLACE FUNCTION public.kavro_biztos_valtozatok(w text) RETURNS text[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    SELECT w || ARRAY(SELECT overlay(w PLACING '' FROM i FOR 1) FROM generate_series(1, length(w)) AS i WHERE length(w) >= 4);
END;

-- Whether every word of each core (without "és") has a counterpart in the
-- other: the same word, one slip apart, or an abbreviation (a word marked
-- with a period) of it. Two cores that differ only in words run together or
-- split count as one.
CREATE OR REPLACE FUNCTION public.kavro_biztos_szavak_egyeznek(mag_a text, mag_b text) RETURNS boolean
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    a text[] := array_remove(string_to_array(mag_a, ' '), 'es');
    b text[] := array_remove(string_to_array(mag_b, ' '), 'es');
    x text[];
    y text[];
    w text;
    found boolean;
BEGIN
    IF public.kavro_biztos_valtozatok(replace(replace(mag_a, '.', ''), ' ', ''))
       && public.kavro_biztos_valtozatok(replace(replace(mag_b, '.', ''), ' ', '')) THEN
        RETURN true;
    END IF;
    FOR pass IN 1 .. 2 LOOP
        IF pass = 1 THEN
            x := a;
            y := b;
        ELSE
            x := b;
            y := a;
        END IF;
        FOREACH w IN ARRAY x LOOP
            found := false;
            FOR j IN 1 .. coalesce(array_length(y, 1), 0) LOOP
                IF right(w, 1) = '.' AND left(rtrim(y[j], '.'), length(w) - 1) = rtrim(w, '.')
                   OR right(y[j], 1) = '.' AND left(w, length(y[j]) - 1) = rtrim(y[j], '.')
                   OR public.kavro_biztos_valtozatok(w) && public.kavro_biztos_valtozatok(y[j]) THEN
                    found := true;
                    EXIT;
                END IF;
            END LOOP;
            IF NOT found THEN
                RETURN false;
            END IF;
        END LOOP;
    END LOOP;
    RETURN true;
END
$$;

-- The pairs of words one slip apart (not the same) by which two cores
-- differ: a word of the first found nowhere in the second and a word of the
-- second found nowhere in the first.
CREATE OR REPLACE FUNCTION public.kavro_biztos_csuszasok(mag_a text, mag_b text)
    RETURNS TABLE (szo_a text, szo_b text)
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    a text[] := string_to_array(mag_a, ' ');
    b text[] := string_to_array(mag_b, ' ');
    x text;
    y text;
BEGIN
    FOREACH x IN ARRAY a LOOP
        CONTINUE WHEN x = ANY (b);
        FOREACH y IN ARRAY b LOOP
            CONTINUE WHEN y = ANY (a);
            IF public.kavro_biztos_valtozatok(x) && public.kavro_biztos_valtozatok(y) THEN
                szo_a := x;
                szo_b := y;
                RETURN NEXT;
            END IF;
        END LOOP;
    END LOOP;
END
$$;

-- Two words one slip apart, each used by both sides, are two different words
-- when the rarer is used by at least 1/kavro_biztos_elteres_arany() as many
-- partners as the commoner: a typo is far rarer than the word it spoils.
CREATE OR REPLACE FUNCTION public.kavro_biztos_elteres_arany() RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 10;

-- The name keys of a core that leave out one of its words (of
-- kavro_jelolt_kulcsok, hashed as kavro_biztos_kulcsok hashes them): a block
-- of such a key holds names that lack that word.
CREATE OR REPLACE FUNCTION public.kavro_biztos_reszkulcsok(mag text) RETURNS bigint[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    WITH k AS (SELECT u.k, cardinality(string_to_array(u.k, ' ')) AS n
                 FROM unnest(public.kavro_jelolt_kulcsok(mag)) AS u(k)
                WHERE left(u.k, 1) = '~')
    SELECT coalesce(array_agg(hashtextextended(k.k, 0)), '{}') FROM k WHERE k.n < (SELECT max(n) FROM k);
END;

-- Whether the words of the first core that have a counterpart in the second
-- (the same, one slip apart, or one beginning the other) come in the same
-- order there: "Kereskedelmi és Szolgáltató" and "Szolgáltató és Kereskedelmi"
-- do not.
CREATE OR REPLACE FUNCTION public.kavro_biztos_sorrendben(mag_a text, mag_b text) RETURNS boolean
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    a text[] := array_remove(string_to_array(replace(mag_a, '.', ''), ' '), 'es');
    b text[] := array_remove(string_to_array(replace(mag_b, '.', ''), ' '), 'es');
    w text;
    hol integer;
    elozo integer := 0;
BEGIN
    FOREACH w IN ARRAY a LOOP
        hol := NULL;
        FOR j IN 1 .. coalesce(array_length(b, 1), 0) LOOP
            IF public.kavro_biztos_valtozatok(w) && public.kavro_biztos_valtozatok(b[j])
               OR starts_with(b[j], w) OR starts_with(w, b[j]) THEN
                hol := j;
                EXIT;
            END IF;
        END LOOP;
        IF hol < elozo THEN
            RETURN false;
        END IF;
        elozo := coalesce(hol, elozo);
    END LOOP;
    RETURN true;
END
$$;

-- Names sharing a key with more partners of the other side than this are not
-- paired through that key, and mark their partners as crowded.
CREATE OR REPLACE FUNCTION public.kavro_biztos_max_blokk() RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 50;

-- Raised whenever the rule above or the review page's functions below
-- change; the program asks for it to learn that the band is set up (2: the
-- open rows as a view, pages claimed through the work queue's leases; 3: two
-- words both sides use, one slip apart, are not taken for a typo; 4: pairs
-- rejected on a page (kavro_nem_par) and the "no counterpart" band; 5: that
-- band set-based, from the tax numbers the owner names; 6: sure pairs from
-- those numbers, kavro_biztos.adoszam, band/04-tax-pairs.sql; 7: a crowd of
-- names lacking one of a pair's words, or competitors that fail the word
-- check, keep it out only when its words come in another order; 8: a name
-- with ten look-alikes of one form on the other side, band/06-lookalikes.sql). The
-- program needs 2 at least: the rule's changes take effect at the next
-- refresh.
CREATE OR REPLACE FUNCTION public.kavro_biztos_verzio() RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 8;

-- The keys a marked name (kavro_nev_jelolt) is blocked by in the refresh,
-- each once: its name keys (kavro_jelolt_kulcsok: the same words, or one word
-- apart), and, for a core of 5 to 60 letters, the core and the core with one
-- letter left out ('e' keys: two cores one slip apart, a letter missing, added
-- or wrong, or two words run together, share one of them; without them a typo
-- in a name of two words would hide a competitor). As 64-bit hashes: tens of
-- millions of them are counted and joined at a million partners, and numbers
-- do that in a fraction of the time and memory of text. Two different keys
-- falling on one hash (about one chance in 30,000 for a whole refresh at a
-- million per side) only join two blocks: a few more pairs get scored, and
-- every pair is still scored and checked by its real names.
CREATE OR REPLACE FUNCTION public.kavro_biztos_kulcsok(jelolt text) RETURNS bigint[]
    LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    m text := public.kavro_jelolt_mag(jelolt);
    k text;
    h bigint[] := '{}';
BEGIN
    FOREACH k IN ARRAY public.kavro_jelolt_kulcsok(jelolt) LOOP
        h := h || hashtextextended(k, 0);
    END LOOP;
    IF length(m) BETWEEN 5 AND 60 THEN
        h := h || hashtextextended('e' || m, 0);
        FOR i IN 1 .. length(m) LOOP
            -- Leaving out either of two equal letters in a row gives the same
            -- key, and only such letters do: each key once.
            IF i = 1 OR substr(m, i, 1) <> substr(m, i - 1, 1) THEN
                h := h || hashtextextended('e' || overlay(m PLACING '' FROM i FOR 1), 0);
            END IF;
        END LOOP;
    END IF;
    RETURN h;
END
$$;

-- Computes the band anew for every unpaired logistics partner, a few
-- set-based statements rather than one ranking per partner: the names of the
-- unpaired partners of both sides normalised once (in parallel where the
-- server has the workers), paired by their keys (kavro_biztos_kulcsok), every
-- such pair scored, the best two of each partner on both sides kept. The band
-- is replaced in one statement at the end: readers see the old band until
-- then and are never blocked. A NOTICE after each step says how far it is.
-- The "no counterpart" band is filled last, from the same work tables
-- (band/03-none.sql), when the owner names the tax number columns
-- (kavro.adoszam_3, kavro.adoszam_4); a sure pair of two taxpayers by those
-- numbers is taken out there. Then the pairs of one taxpayer are added
-- (band/04-tax-pairs.sql).
CREATE OR REPLACE PROCEDURE public.kavro_biztos_frissit()
    LANGUAGE plpgsql
    SET work_mem = '256MB'
    -- The work tables are temporary, so only the reading of the partner
    -- tables can run in parallel: let it, whatever their size.
    SET min_parallel_table_scan_size = 0
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    started timestamptz := clock_timestamp();
    n bigint;
    side integer;
    cap constant integer := public.kavro_biztos_max_blokk();
BEGIN
    -- Two refreshes at once would only double the work.
    IF NOT pg_try_advisory_xact_lock(hashtext('kavro_biztos_frissit')) THEN
        RAISE EXCEPTION 'kavro_biztos_frissit: another refresh is running';
    END IF;
    -- A second refresh in one transaction finds the first one's tables.
    IF to_regclass('pg_temp.kb_4') IS NOT NULL THEN
        DROP TABLE IF EXISTS pg_temp.kb_4, pg_temp.kb_3, pg_temp.kb_k4, pg_temp.kb_k3, pg_temp.kb_blokk,
                             pg_temp.kb_zsufolt3, pg_temp.kb_zsufolt4, pg_temp.kb_par, pg_temp.kb_pont,
                             pg_temp.kb_r, pg_temp.kb_masodik4, pg_temp.kb_masodik3, pg_temp.kb_uj,
                             pg_temp.kb_szavak, pg_temp.kb_csuszas, pg_temp.kb_tomeg,
                             pg_temp.kb_teljes_tomeg3, pg_temp.kb_teljes_tomeg4, pg_temp.kb_verseny;
    END IF;
    SET LOCAL client_min_messages = notice;

    -- Each side's unpaired partners (kb_3, kb_4) with their normalised names
    -- and keys, and the keys one row each (kb_k3, kb_k4). Each name is
    -- normalised once: as a set-returning call (of one row) the normalised
    -- name stays one value of the subquery, which the planner neither merges
    -- into the outer query (it would call kavro_nev_jelolt once for each use)
    -- nor keeps out of the parallel workers (as OFFSET 0 would). Whether the
    -- core has a word cut short is a column of its own, so that the planner
    -- knows how many do.
    FOREACH side IN ARRAY ARRAY[4, 3] LOOP
        EXECUTE format($q$
            CREATE TEMP TABLE kb_%1$s ON COMMIT DROP AS
                SELECT s.kod, s.nev, public.kavro_jelolt_mag(s.j) AS mag, public.kavro_jelolt_forma(s.j) AS forma,
                       strpos(public.kavro_jelolt_mag(s.j), '.') > 0 AS rovidites,
                       public.kavro_biztos_kulcsok(s.j) AS kulcsok
                  FROM (SELECT p.kod, p.nev, unnest(ARRAY[public.kavro_nev_jelolt(p.nev)]) AS j
                          FROM public.partner_%1$s p
                         WHERE p.kod <> 0
                           AND NOT EXISTS (SELECT 1 FROM public.partner_kodok k
                                            WHERE k.partner_kod_%1$s = p.kod
                                              AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
                           AND (%1$s = 3 OR NOT EXISTS (SELECT 1 FROM public.partner_nincs_par d
                                                         WHERE d.partner_kod_4 = p.kod))) s
            $q$, side);
        GET DIAGNOSTICS n = ROW_COUNT;
        EXECUTE format($q$
            CREATE TEMP TABLE kb_k%1$s ON COMMIT DROP AS
                SELECT u.kulcs, p.kod FROM kb_%1$s p, unnest(p.kulcsok) AS u(kulcs)
            $q$, side);
        EXECUTE format('ANALYZE kb_%1$s; ANALYZE kb_k%1$s', side);
        RAISE NOTICE 'kavro_biztos_frissit: %/5 % unpaired % partners normalised (% s)',
            CASE side WHEN 4 THEN 1 ELSE 2 END, n, CASE side WHEN 4 THEN 'logistics' ELSE 'billing' END,
            round(extract(epoch FROM clock_timestamp() - started));
    END LOOP;

    -- From here on every join is between whole work tables: nested loops are
    -- turned off, since one estimate of a single row (a filter on a computed
    -- value) once made the planner loop over a table for every row of
    -- another, quadratic at scale. (The keys above are unnested name by name,
    -- which is one.)
    SET LOCAL enable_nestloop = off;

    -- Blocks: the keys of both sides, with how many partners of each side
    -- have them. Sorted and merged rather than hashed: nearly every key is a
    -- block of one (at a million per side, 20 million keys a side, 17 million
    -- of them different), too many groups for a hash table in memory, and
    -- spilled to disk the hashing took three times as long as the sorts.
    SET LOCAL enable_hashagg = off;
    SET LOCAL enable_hashjoin = off;
    CREATE TEMP TABLE kb_blokk ON COMMIT DROP AS
        SELECT m3.kulcs, m3.n AS n3, m4.n AS n4
          FROM (SELECT kulcs, count(*) AS n FROM kb_k3 GROUP BY kulcs) m3
          JOIN (SELECT kulcs, count(*) AS n FROM kb_k4 GROUP BY kulcs) m4 USING (kulcs);
    SET LOCAL enable_hashagg = on;
    SET LOCAL enable_hashjoin = on;
    ANALYZE kb_blokk;
    -- A partner in a block too large to score whole may have a competitor
    -- that no small block shows (kb_zsufolt3, kb_zsufolt4); in kb_teljes_tomeg3
    -- and 4 those whose large block is not of a key that leaves out one of
    -- their words.
    CREATE TEMP TABLE kb_tomeg ON COMMIT DROP AS
        SELECT kulcs, n3, n4 FROM kb_blokk WHERE n3 > cap OR n4 > cap;
    ANALYZE kb_tomeg;
    CREATE TEMP TABLE kb_zsufolt3 ON COMMIT DROP AS
        SELECT DISTINCT k.kod FROM kb_k3 k JOIN kb_tomeg b USING (kulcs) WHERE b.n4 > cap;
    CREATE TEMP TABLE kb_zsufolt4 ON COMMIT DROP AS
        SELECT DISTINCT k.kod FROM kb_k4 k JOIN kb_tomeg b USING (kulcs) WHERE b.n3 > cap;
    FOREACH side IN ARRAY ARRAY[3, 4] LOOP
        EXECUTE format($q$
            CREATE TEMP TABLE kb_teljes_tomeg%1$s ON COMMIT DROP AS
                SELECT DISTINCT s.kod
                  FROM (SELECT k.kod, k.kulcs, public.kavro_biztos_reszkulcsok(p.mag) AS resz
                          FROM kb_k%1$s k JOIN kb_tomeg b USING (kulcs) JOIN kb_%1$s p ON p.kod = k.kod
                         WHERE b.n%2$s > $1) s
                 WHERE s.kulcs <> ALL (s.resz)
            $q$, side, 7 - side) USING cap;
        EXECUTE format('ANALYZE kb_teljes_tomeg%s', side);
    END LOOP;
    CREATE TEMP TABLE kb_par ON COMMIT DROP AS
        SELECT DISTINCT a.kod AS kod_3, c.kod AS kod_4
          FROM kb_blokk b
          JOIN kb_k3 a USING (kulcs)
          JOIN kb_k4 c USING (kulcs)
         WHERE b.n3 <= cap AND b.n4 <= cap;
    GET DIAGNOSTICS n = ROW_COUNT;
    ANALYZE kb_par;
    RAISE NOTICE 'kavro_biztos_frissit: 3/5 % pairs share a name key (% s)',
        n, round(extract(epoch FROM clock_timestamp() - started));

    -- A pair scoring less than the least sure score minus the least margin
    -- can neither be sure nor stand in the way of a sure pair: left out, the
    -- ranking below sorts far fewer rows and decides the same.
    CREATE TEMP TABLE kb_pont ON COMMIT DROP AS
        SELECT s.* FROM (
            SELECT p.kod_3, p.kod_4, public.kavro_nev_pont(a.mag, a.forma, c.mag, c.forma) AS pont,
                   a.forma IS NOT DISTINCT FROM c.forma AS forma_egyezik
              FROM kb_par p
              JOIN kb_3 a ON a.kod = p.kod_3
              JOIN kb_4 c ON c.kod = p.kod_4) s
         WHERE s.pont >= public.kavro_biztos_min_pont() - public.kavro_biztos_min_elony();
    GET DIAGNOSTICS n = ROW_COUNT;
    ANALYZE kb_pont;
    RAISE NOTICE 'kavro_biztos_frissit: 4/5 pairs scored, % close enough to matter (% s)',
        n, round(extract(epoch FROM clock_timestamp() - started));

    -- Each pair's place among its logistics partner's candidates and among
    -- its billing partner's; the seconds in tables of their own.
    CREATE TEMP TABLE kb_r ON COMMIT DROP AS
        SELECT s.*, row_number() OVER (PARTITION BY s.kod_4 ORDER BY s.pont DESC, s.kod_3) AS r4,
                    row_number() OVER (PARTITION BY s.kod_3 ORDER BY s.pont DESC, s.kod_4) AS r3
          FROM kb_pont s;
    CREATE TEMP TABLE kb_masodik4 ON COMMIT DROP AS SELECT kod_4, pont FROM kb_r WHERE r4 = 2;
    CREATE TEMP TABLE kb_masodik3 ON COMMIT DROP AS SELECT kod_3, pont FROM kb_r WHERE r3 = 2;
    DELETE FROM kb_r WHERE r4 <> 1 OR r3 <> 1;
    ANALYZE kb_r;
    ANALYZE kb_masodik4;
    ANALYZE kb_masodik3;
    ANALYZE kb_zsufolt3;
    ANALYZE kb_zsufolt4;

    CREATE TEMP TABLE kb_uj ON COMMIT DROP AS
        SELECT r.kod_4, r.kod_3, r.pont, greatest(s4.pont, s3.pont) AS masodik,
               EXISTS (SELECT 1 FROM kb_zsufolt4 z WHERE z.kod = r.kod_4)
               OR EXISTS (SELECT 1 FROM kb_zsufolt3 z WHERE z.kod = r.kod_3) AS zsufolt,
               r.pont - coalesce(greatest(s4.pont, s3.pont), 0) < public.kavro_biztos_min_elony() AS vitatott
          FROM kb_r r
          JOIN kb_3 a ON a.kod = r.kod_3
          JOIN kb_4 c ON c.kod = r.kod_4
          LEFT JOIN kb_masodik4 s4 ON s4.kod_4 = r.kod_4
          LEFT JOIN kb_masodik3 s3 ON s3.kod_3 = r.kod_3
         WHERE r.forma_egyezik
           AND r.pont >= public.kavro_biztos_min_pont()
           AND NOT EXISTS (SELECT 1 FROM kb_teljes_tomeg4 z WHERE z.kod = r.kod_4)
           AND NOT EXISTS (SELECT 1 FROM kb_teljes_tomeg3 z WHERE z.kod = r.kod_3)
           AND NOT a.rovidites AND NOT c.rovidites;
    -- A pair an operator turned down (kavro_nem_par) is never offered
    -- again; it still stands in the way of its partners' other candidates.
    DELETE FROM kb_uj u USING public.kavro_nem_par r WHERE r.partner_kod_4 = u.kod_4 AND r.partner_kod_3 = u.kod_3;
    -- The word check costs the most: a statement of its own, so that it runs
    -- on what the cheap checks left (in one statement the planner would call
    -- it as soon as both names are joined).
    DELETE FROM kb_uj u
     USING kb_3 a, kb_4 c
     WHERE a.kod = u.kod_3 AND c.kod = u.kod_4
       AND NOT public.kavro_biztos_szavak_egyeznek(a.mag, c.mag);
    -- A pair let through a crowd of names lacking one of its words, or past
    -- competitors within the margin, stays only when each name's words come
    -- in the other's order: the same words in another order may be two firms.
    DELETE FROM kb_uj u
     USING kb_3 a, kb_4 c
     WHERE (u.zsufolt OR u.vitatott) AND a.kod = u.kod_3 AND c.kod = u.kod_4
       AND NOT (public.kavro_biztos_sorrendben(c.mag, a.mag) AND public.kavro_biztos_sorrendben(a.mag, c.mag));

    -- A competitor within the margin (another candidate of the logistics
    -- partner, or another logistics partner the billing partner suits) that
    -- also has a counterpart for every word keeps the pair out; one that
    -- lacks a word of the other name, or has one of its own, is not that
    -- firm.
    CREATE TEMP TABLE kb_verseny ON COMMIT DROP AS
        SELECT u.kod_4
          FROM kb_uj u
          JOIN kb_pont q ON q.kod_4 = u.kod_4 AND q.kod_3 <> u.kod_3 AND q.pont > u.pont - public.kavro_biztos_min_elony()
          JOIN kb_3 a ON a.kod = q.kod_3
          JOIN kb_4 c ON c.kod = u.kod_4
         WHERE u.vitatott AND public.kavro_biztos_szavak_egyeznek(a.mag, c.mag)
        UNION
        SELECT u.kod_4
          FROM kb_uj u
          JOIN kb_pont q ON q.kod_3 = u.kod_3 AND q.kod_4 <> u.kod_4 AND q.pont > u.pont - public.kavro_biztos_min_elony()
          JOIN kb_4 c ON c.kod = q.kod_4
          JOIN kb_3 a ON a.kod = u.kod_3
         WHERE u.vitatott AND public.kavro_biztos_szavak_egyeznek(a.mag, c.mag);
    DELETE FROM kb_uj u USING kb_verseny v WHERE v.kod_4 = u.kod_4;

    -- The pairs of words one slip apart that the remaining pairs differ by,
    -- and how many unpaired partners of each side use each such word (as
    -- hashes like the keys; only these words are counted). A pair is left
    -- out when such two words are both used by both sides, about as often:
    -- two words spelt right, not a typo.
    CREATE TEMP TABLE kb_csuszas ON COMMIT DROP AS
        SELECT u.kod_4, hashtextextended(s.szo_a, 0) AS szo_4, hashtextextended(s.szo_b, 0) AS szo_3
          FROM kb_uj u
          JOIN kb_3 a ON a.kod = u.kod_3
          JOIN kb_4 c ON c.kod = u.kod_4,
               LATERAL public.kavro_biztos_csuszasok(c.mag, a.mag) s;
    ANALYZE kb_csuszas;
    CREATE TEMP TABLE kb_szavak ON COMMIT DROP AS
        SELECT szo, count(*) FILTER (WHERE oldal = 3) AS n3, count(*) FILTER (WHERE oldal = 4) AS n4
          FROM (SELECT DISTINCT oldal, kod, szo
                  FROM (SELECT 3 AS oldal, a.kod, hashtextextended(w, 0) AS szo
                          FROM kb_3 a, unnest(string_to_array(a.mag, ' ')) AS w
                        UNION ALL
                        SELECT 4, c.kod, hashtextextended(w, 0)
                          FROM kb_4 c, unnest(string_to_array(c.mag, ' ')) AS w) m
                 WHERE szo IN (SELECT szo_4 FROM kb_csuszas UNION ALL SELECT szo_3 FROM kb_csuszas)) s
         GROUP BY szo;
    ANALYZE kb_szavak;
    DELETE FROM kb_uj u
     USING kb_csuszas s, kb_szavak v4, kb_szavak v3
     WHERE s.kod_4 = u.kod_4 AND v4.szo = s.szo_4 AND v3.szo = s.szo_3
       AND v4.n3 > 0 AND v3.n4 > 0
       AND least(v4.n3 + v4.n4, v3.n3 + v3.n4) * public.kavro_biztos_elteres_arany()
           >= greatest(v4.n3 + v4.n4, v3.n3 + v3.n4);
    -- A name many partners of the other side nearly share (band/06-lookalikes.sql).
    PERFORM public.kavro_biztos_hasonmasok();

    DELETE FROM public.kavro_biztos;
    INSERT INTO public.kavro_biztos (partner_kod_4, partner_kod_3, nev_4, nev_3, pont, masodik, frissitve)
        SELECT u.kod_4, u.kod_3, c.nev, a.nev, u.pont, u.masodik, started
          FROM kb_uj u
          JOIN kb_4 c ON c.kod = u.kod_4
          JOIN kb_3 a ON a.kod = u.kod_3;
    GET DIAGNOSTICS n = ROW_COUNT;
    RAISE NOTICE 'kavro_biztos_frissit: 5/5 % sure pairs in the band (% s)',
        n, round(extract(epoch FROM clock_timestamp() - started));
    n := public.kavro_biztos_nincs_szamol(started);
    RAISE NOTICE 'kavro_biztos_frissit: % partners far from every candidate in the no-counterpart band (% s)',
        n, round(extract(epoch FROM clock_timestamp() - started));
    n := public.kavro_biztos_adoszam_parok(started);
    RAISE NOTICE 'kavro_biztos_frissit: % sure pairs by their tax numbers, one taxpayer (% s)',
        n, round(extract(epoch FROM clock_timestamp() - started));
    PERFORM public.kavro_sav_frissult('partner', started, (SELECT count(*) FROM public.kavro_biztos),
                                      (SELECT count(*) FROM public.kavro_biztos_nincs), public.kavro_javaslat_verzio());
END
$$;

-- The refresh is the owner's: a procedure may be called by anyone unless
-- taken back.
REVOKE ALL ON PROCEDURE public.kavro_biztos_frissit() FROM PUBLIC;

CALL pg_temp.kavro_jogot_ad(
    tablak => ARRAY['public.kavro_biztos']::regclass[],
    fuggvenyek => ARRAY['public.kavro_biztos_verzio()']::regprocedure[]);
