-- The sure "no counterpart" band: unpaired, undecided logistics partners
-- that no billing partner can be, so that an operator can confirm "Nincs
-- párja" fifty at a time. Filled by kavro_biztos_frissit in the same refresh
-- as the sure pairs (kavro_biztos_nincs_szamol, on the refresh's work
-- tables), set-based: a few statements over both sides, no ranking per
-- partner.
--
-- The names alone cannot tell a partner without a counterpart from one whose
-- counterpart is spelt beyond recognition (a stranger of the same trade and
-- legal form scores as high), so the band needs the tax numbers: the owner
-- names their columns (kavro.adoszam_3 of partner_3, kavro.adoszam_4 of
-- partner_4, e.g. ALTER DATABASE ... SET kavro.adoszam_3 = 'adoszam'), and
-- without them the band stays empty. Far, as chosen on generated labelled
-- sets:
--   the partner's number is valid (kavro_adoszam_ervenyes: the 8th digit
--   checks the seven before it, so a digit mistyped shows) and no unpaired
--   billing number is the same taxpayer's, two neighbouring digits swapped,
--   or one digit off where that one fails its check;
--   it is not in the sure pairs' band;
--   and no billing partner without a valid number may be its counterpart:
--   none scores kavro_biztos_nincs_max_pont() or more with it, found through
--   the refresh's blocks (also those too large to score whole: there only
--   the billing partners without a number are scored, and a block with more
--   of them than kavro_biztos_max_blokk() keeps its partners out) or through
--   a rare word of its name (kavro_biztos_nincs_ritka: few names use it; a
--   trade word or a town tells no firm apart) that the billing name has, the
--   same or one slip apart, or has as two neighbouring words run together;
--   nor do the two cores written without spaces begin one another
--   ("Katonafog." for "Katona Fogászati"); nor is it, of the partners left,
--   the best that such a billing partner scores with the same legal form and
--   the same first letters of its first two words (a counterpart spelt with
--   two slips and an abbreviation shares no block, but seldom those).
-- A billing partner with a valid number of its own is not this partner's
-- counterpart, however its name reads; nor is one that is the sure pair of
-- another logistics partner (kavro_biztos), with or without a number.

CREATE TABLE IF NOT EXISTS public.kavro_biztos_nincs (
    partner_kod_4 integer     PRIMARY KEY,
    nev_4         text        NOT NULL,
    pont          real        NOT NULL, -- the best blocked candidate's score, 0..1 (0: no candidate)
    frissitve     timestamptz NOT NULL
);

-- A billing partner without a valid tax number that scores this much or more
-- with a logistics partner may be its counterpart, the number missing.
-- Chosen on generated labelled sets (docs/band.md), one step inside the
-- scores that kept precision 0.999: at 0.6 a counterpart with two slips
-- passed too often.
CREATE OR REPLACE FUNCTION public.kavro_biztos_nincs_max_pont() RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 0.5::real;

-- Whether a tax number's first 8 digits are a taxpayer's: the 8th digit is
-- the check digit of the seven before it (weights 9, 7, 3, 1, 9, 7, 3). One
-- digit mistyped always fails it; most neighbours swapped do.
CREATE OR REPLACE FUNCTION public.kavro_adoszam_ervenyes(adoszam text) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    SELECT length(d) >= 8
           AND (10 - (9 * substr(d, 1, 1)::integer + 7 * substr(d, 2, 1)::integer + 3 * substr(d, 3, 1)::integer
                      + substr(d, 4, 1)::integer + 9 * substr(d, 5, 1)::integer + 7 * substr(d, 6, 1)::integer
                      + 3 * substr(d, 7, 1)::integer) % 10) % 10 = substr(d, 8, 1)::integer
      FROM (SELECT regexp_replace(adoszam, '[^0-9]', '', 'g') AS d) s;
END;

-- A taxpayer's 8 digits and the same with two neighbouring digits swapped.
CREATE OR REPLACE FUNCTION public.kavro_adoszam_cserek(d text) RETURNS text[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    SELECT d || ARRAY(SELECT overlay(d PLACING substr(d, i + 1, 1) || substr(d, i, 1) FROM i FOR 2)
                        FROM generate_series(1, length(d) - 1) AS i
                       WHERE substr(d, i, 1) <> substr(d, i + 1, 1));
END;

-- A taxpayer's 8 digits with each digit in turn unknown ('_'): two numbers
-- one digit apart share one of these.
CREATE OR REPLACE FUNCTION public.kavro_adoszam_maszkok(d text) RETURNS text[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    SELECT ARRAY(SELECT overlay(d PLACING '_' FROM i FOR 1) FROM generate_series(1, length(d)) AS i);
END;

-- A word is rare when at most this share of all unpaired names (both sides)
-- use it, and never fewer than kavro_biztos_nincs_min_ritka() names.
CREATE OR REPLACE FUNCTION public.kavro_biztos_nincs_ritka() RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 2000; -- one name in 2,000

CREATE OR REPLACE FUNCTION public.kavro_biztos_nincs_min_ritka() RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 3;

-- The words of a core as the band compares them: periods and "és" left out.
CREATE OR REPLACE FUNCTION public.kavro_biztos_nincs_szavak(mag text) RETURNS text[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN array_remove(array_remove(string_to_array(replace(mag, '.', ''), ' '), 'es'), '');

-- Called by kavro_biztos_frissit, inside it: reads its work tables (pg_temp.kb_3,
-- kb_4, kb_k3, kb_k4, kb_blokk, kb_par) and replaces the band's rows. With the numbers
-- read, it first takes out of the sure pairs (kavro_biztos, written in the
-- same transaction) those whose two valid numbers are two taxpayers'.
CREATE OR REPLACE FUNCTION public.kavro_biztos_nincs_szamol(p_frissitve timestamptz) RETURNS bigint
    LANGUAGE plpgsql VOLATILE
    -- The refresh turns nested loops off, and a word's variants are a nested
    -- loop: costed that high, a statement was compiled (JIT) for over a minute.
    SET jit = off
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    n bigint;
    ritka bigint;
    side integer;
    ado_3 text := nullif(current_setting('kavro.adoszam_3', true), '');
    ado_4 text := nullif(current_setting('kavro.adoszam_4', true), '');
    tax boolean;
BEGIN
    DELETE FROM public.kavro_biztos_nincs;
    tax := ado_3 IS NOT NULL AND ado_4 IS NOT NULL;
    IF tax AND (NOT EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = 'public.partner_3'::regclass
                                AND attname = ado_3 AND attnum > 0 AND NOT attisdropped)
                OR NOT EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = 'public.partner_4'::regclass
                                   AND attname = ado_4 AND attnum > 0 AND NOT attisdropped)) THEN
        RAISE EXCEPTION 'kavro_biztos_frissit: tax number column kavro.adoszam_3 = % or kavro.adoszam_4 = % does not exist',
            ado_3, ado_4;
    END IF;
    IF to_regclass('pg_temp.kn_ado3') IS NOT NULL THEN
        DROP TABLE IF EXISTS pg_temp.kn_ado3, pg_temp.kn_ado4, pg_temp.kn_adov3, pg_temp.kn_jelolt, pg_temp.kn_gyak,
                             pg_temp.kn_ritka4, pg_temp.kn_nincs3, pg_temp.kn_v3, pg_temp.kn_k3,
                             pg_temp.kn_kozel, pg_temp.kn_foglalt3, pg_temp.kn_tomeg, pg_temp.kn_elso2;
    END IF;

    -- Without tax numbers the names alone cannot tell a partner without a
    -- counterpart from one whose counterpart is spelt beyond recognition
    -- (docs/band.md): the band stays empty.
    IF NOT tax THEN
        RAISE NOTICE 'kavro_biztos_frissit: no tax number columns named (kavro.adoszam_3, kavro.adoszam_4): the no-counterpart band stays empty';
        RETURN 0;
    END IF;
    -- Both sides' tax numbers: the first 8 digits, whether they are valid.
    FOREACH side IN ARRAY ARRAY[3, 4] LOOP
        EXECUTE format($q$
            CREATE TEMP TABLE kn_ado%1$s ON COMMIT DROP AS
                SELECT a.kod, public.kavro_adoszam8(p.%2$I::text) AS ado,
                       coalesce(public.kavro_adoszam_ervenyes(p.%2$I::text), false) AS ervenyes
                  FROM pg_temp.kb_%1$s a JOIN public.partner_%1$s p ON p.kod = a.kod
            $q$, side, CASE side WHEN 3 THEN ado_3 ELSE ado_4 END);
        EXECUTE format('ANALYZE kn_ado%s', side);
    END LOOP;
    -- Two valid numbers of two taxpayers are two firms, however alike their
    -- names read: such a pair leaves the sure pairs (two neighbouring digits
    -- swapped that the check digit lets through are one taxpayer's).
    DELETE FROM public.kavro_biztos b
     USING kn_ado3 x, kn_ado4 y
     WHERE x.kod = b.partner_kod_3 AND y.kod = b.partner_kod_4 AND x.ervenyes AND y.ervenyes
       AND x.ado <> ALL (public.kavro_adoszam_cserek(y.ado));
    GET DIAGNOSTICS n = ROW_COUNT;
    RAISE NOTICE 'kavro_biztos_frissit: % sure pairs left out: by their tax numbers two taxpayers', n;
    -- The owner may leave the band out of a refresh (PGOPTIONS='-c kavro.biztos_nincs=ki').
    IF current_setting('kavro.biztos_nincs', true) = 'ki' THEN
        RETURN 0;
    END IF;
    -- The billing partners the sure pairs' band gives to a logistics partner:
    -- no other partner's counterpart, by name or by number.
    CREATE TEMP TABLE kn_foglalt3 ON COMMIT DROP AS
        SELECT DISTINCT b.partner_kod_3 AS kod FROM public.kavro_biztos b;
    ANALYZE kn_foglalt3;
    -- The other billing numbers, and where one fails its check digit (a
    -- typo), the number with each digit in turn unknown. A partner's valid
    -- number is near one of them when it is the same, two neighbouring digits
    -- swapped (which the check digit may let through), or one digit off an
    -- invalid one. Two valid numbers are never one digit apart: that fails
    -- the check.
    CREATE TEMP TABLE kn_adov3 ON COMMIT DROP AS
        SELECT DISTINCT hashtextextended(v, 0) AS h
          FROM kn_ado3 x,
               unnest(CASE WHEN x.ervenyes THEN ARRAY[x.ado] ELSE x.ado || public.kavro_adoszam_maszkok(x.ado) END) AS v
         WHERE x.ado IS NOT NULL AND NOT EXISTS (SELECT 1 FROM kn_foglalt3 f WHERE f.kod = x.kod);
    ANALYZE kn_adov3;
    -- The billing names without a valid number, whose counterpart no number
    -- can rule out, unless the sure pairs' band gives them to another partner.
    CREATE TEMP TABLE kn_nincs3 ON COMMIT DROP AS
        SELECT a.kod, public.kavro_biztos_nincs_szavak(a.mag) AS szavak, a.mag, a.forma
          FROM pg_temp.kb_3 a JOIN kn_ado3 x ON x.kod = a.kod AND NOT x.ervenyes
         WHERE NOT EXISTS (SELECT 1 FROM kn_foglalt3 f WHERE f.kod = a.kod);
    ANALYZE kn_nincs3;

    -- The partners with a valid number that no other unpaired billing number
    -- is one slip from, not in the sure pairs' band, and whose blocked
    -- candidates without a valid number all score less than
    -- kavro_biztos_nincs_max_pont().
    CREATE TEMP TABLE kn_jelolt ON COMMIT DROP AS
        SELECT c.kod, c.nev, public.kavro_biztos_nincs_szavak(c.mag) AS szavak
          FROM pg_temp.kb_4 c
          JOIN kn_ado4 y ON y.kod = c.kod AND y.ervenyes
         WHERE NOT EXISTS (SELECT 1 FROM public.kavro_biztos b WHERE b.partner_kod_4 = c.kod)
           AND NOT EXISTS (SELECT 1 FROM public.kavro_nem_par r WHERE r.partner_kod_4 = c.kod AND r.partner_kod_3 = 0)
           AND y.kod NOT IN (SELECT y4.kod
                               FROM kn_ado4 y4,
                                    unnest(public.kavro_adoszam_cserek(y4.ado) || public.kavro_adoszam_maszkok(y4.ado)) AS v
                               JOIN kn_adov3 h ON h.h = hashtextextended(v, 0)
                              WHERE y4.ervenyes);
    DELETE FROM kn_jelolt j
     USING pg_temp.kb_par p, kn_nincs3 a, pg_temp.kb_4 c
     WHERE p.kod_4 = j.kod AND a.kod = p.kod_3 AND c.kod = p.kod_4
       AND public.kavro_nev_pont(a.mag, a.forma, c.mag, c.forma) >= public.kavro_biztos_nincs_max_pont();
    -- The blocks too large to score whole: only their billing partners
    -- without a number are scored here; a block with too many of them keeps
    -- its partners out (a counterpart may hide in the crowd).
    CREATE TEMP TABLE kn_tomeg ON COMMIT DROP AS
        SELECT k.kulcs, k.kod
          FROM pg_temp.kb_k3 k
          JOIN kn_nincs3 n ON n.kod = k.kod
          JOIN pg_temp.kb_blokk b ON b.kulcs = k.kulcs
         WHERE b.n3 > public.kavro_biztos_max_blokk() OR b.n4 > public.kavro_biztos_max_blokk();
    ANALYZE kn_tomeg;
    DELETE FROM kn_jelolt j
     USING pg_temp.kb_k4 k
     WHERE k.kod = j.kod
       AND k.kulcs IN (SELECT t.kulcs FROM kn_tomeg t GROUP BY t.kulcs HAVING count(*) > public.kavro_biztos_max_blokk());
    DELETE FROM kn_jelolt j
     USING (SELECT DISTINCT k.kod AS kod_4, t.kod AS kod_3
              FROM kn_tomeg t JOIN pg_temp.kb_k4 k ON k.kulcs = t.kulcs
             WHERE k.kod IN (SELECT kod FROM kn_jelolt)) m,
           kn_nincs3 a, pg_temp.kb_4 c
     WHERE m.kod_4 = j.kod AND a.kod = m.kod_3 AND c.kod = m.kod_4
       AND public.kavro_nev_pont(a.mag, a.forma, c.mag, c.forma) >= public.kavro_biztos_nincs_max_pont();
    ANALYZE kn_jelolt;

    -- How many unpaired names of both sides use each word, each name once.
    CREATE TEMP TABLE kn_gyak ON COMMIT DROP AS
        SELECT w, count(*) AS n
          FROM (SELECT DISTINCT 3 AS oldal, a.kod, w FROM pg_temp.kb_3 a, unnest(public.kavro_biztos_nincs_szavak(a.mag)) AS w
                UNION ALL
                SELECT DISTINCT 4, c.kod, w FROM pg_temp.kb_4 c, unnest(public.kavro_biztos_nincs_szavak(c.mag)) AS w) s
         GROUP BY w;
    ANALYZE kn_gyak;
    ritka := greatest(public.kavro_biztos_nincs_min_ritka(),
                      ((SELECT count(*) FROM pg_temp.kb_3) + (SELECT count(*) FROM pg_temp.kb_4))
                      / public.kavro_biztos_nincs_ritka());

    -- The rare words of the partners left.
    CREATE TEMP TABLE kn_ritka4 ON COMMIT DROP AS
        SELECT j.kod, w FROM kn_jelolt j, unnest(j.szavak) AS w JOIN kn_gyak g USING (w) WHERE g.n <= ritka;
    ANALYZE kn_ritka4;

    -- Of the billing names without a valid number, their rare words and
    -- neighbouring words run together, one slip tolerated
    -- (kavro_biztos_valtozatok), and their cores without spaces (two words
    -- also turned round), by their first six letters. A rare word one slip
    -- from a common one (a town, a trade) is mostly that word misspelt and
    -- tells no firm apart.
    CREATE TEMP TABLE kn_v3 ON COMMIT DROP AS
        SELECT DISTINCT hashtextextended(v, 0) AS h, t.kod
          FROM (SELECT n.kod, w AS t FROM kn_nincs3 n, unnest(n.szavak) AS w JOIN kn_gyak g USING (w) WHERE g.n <= ritka
                UNION ALL
                SELECT n.kod, n.szavak[i] || n.szavak[i + 1] FROM kn_nincs3 n, generate_series(1, cardinality(n.szavak) - 1) AS i) t,
               unnest(public.kavro_biztos_valtozatok(t.t)) AS v;
    ANALYZE kn_v3;
    CREATE TEMP TABLE kn_k3 ON COMMIT DROP AS
        SELECT DISTINCT left(k, 6) AS eleje, k
          FROM kn_nincs3 n,
               unnest(ARRAY[array_to_string(n.szavak, ''),
                            CASE WHEN cardinality(n.szavak) = 2 THEN n.szavak[2] || n.szavak[1] END]) AS k
         WHERE length(k) >= 6;
    ANALYZE kn_k3;

    -- The partners that meet such a name.
    CREATE TEMP TABLE kn_kozel ON COMMIT DROP AS
        SELECT m.kod
          FROM (SELECT DISTINCT r.kod, v3.kod AS kod_3
                  FROM kn_ritka4 r, unnest(public.kavro_biztos_valtozatok(r.w)) AS v
                  JOIN kn_v3 v3 ON v3.h = hashtextextended(v, 0)) m
          JOIN pg_temp.kb_3 a ON a.kod = m.kod_3
          JOIN pg_temp.kb_4 c ON c.kod = m.kod
         WHERE public.kavro_nev_pont(a.mag, a.forma, c.mag, c.forma) >= public.kavro_biztos_nincs_max_pont()
        UNION
        SELECT q.kod
          FROM (SELECT j.kod, array_to_string(j.szavak, '') AS t FROM kn_jelolt j) q
          JOIN kn_k3 k3 ON k3.eleje = left(q.t, 6)
         WHERE length(q.t) >= 6 AND (starts_with(k3.k, q.t) OR starts_with(q.t, k3.k));
    ANALYZE kn_kozel;

    DELETE FROM kn_jelolt j USING kn_kozel k WHERE k.kod = j.kod;

    -- Each billing name without a number against the partners left with its
    -- legal form and the first letters of its first two words: its best one
    -- (ties all) scoring kavro_biztos_nincs_max_pont() or more leaves too.
    CREATE TEMP TABLE kn_elso2 ON COMMIT DROP AS
        SELECT c.kod, c.mag, c.forma,
               coalesce(c.forma, '') || ' ' || left(j.szavak[1], 1) || left(coalesce(j.szavak[2], ''), 1) AS elso2
          FROM kn_jelolt j JOIN pg_temp.kb_4 c ON c.kod = j.kod;
    ANALYZE kn_elso2;
    DELETE FROM kn_jelolt j
     USING (SELECT s.kod_4
              FROM (SELECT e.kod AS kod_4, p.pont, rank() OVER (PARTITION BY n.kod ORDER BY p.pont DESC) AS r
                      FROM kn_nincs3 n
                      JOIN kn_elso2 e
                        ON e.elso2 = coalesce(n.forma, '') || ' ' || left(n.szavak[1], 1) || left(coalesce(n.szavak[2], ''), 1),
                           LATERAL (SELECT public.kavro_nev_pont(n.mag, n.forma, e.mag, e.forma) AS pont) p
                     WHERE p.pont >= public.kavro_biztos_nincs_max_pont()) s
             WHERE s.r = 1) b
     WHERE b.kod_4 = j.kod;

    INSERT INTO public.kavro_biztos_nincs (partner_kod_4, nev_4, pont, frissitve)
        SELECT j.kod, j.nev, 0, p_frissitve FROM kn_jelolt j;
    GET DIAGNOSTICS n = ROW_COUNT;
    -- The best blocked candidate's score, for the page.
    UPDATE public.kavro_biztos_nincs b SET pont = s.pont
      FROM (SELECT p.kod_4, max(public.kavro_nev_pont(a.mag, a.forma, c.mag, c.forma)) AS pont
              FROM pg_temp.kb_par p
              JOIN pg_temp.kb_3 a ON a.kod = p.kod_3
              JOIN pg_temp.kb_4 c ON c.kod = p.kod_4
             WHERE p.kod_4 IN (SELECT partner_kod_4 FROM public.kavro_biztos_nincs)
             GROUP BY p.kod_4) s
     WHERE s.kod_4 = b.partner_kod_4;
    RETURN n;
END
$$;
REVOKE EXECUTE ON FUNCTION public.kavro_biztos_nincs_szamol(timestamptz) FROM PUBLIC;

-- The rows still open: the partner still unpaired, without a decision, named
-- as the refresh saw it, and not unticked on a stored page of this band
-- (a kavro_nem_par row with billing code 0: the band's offer rejected).
CREATE OR REPLACE VIEW public.kavro_biztos_nincs_nyitott AS
    SELECT b.partner_kod_4, b.nev_4, b.pont
      FROM public.kavro_biztos_nincs b
     WHERE EXISTS (SELECT 1 FROM public.partner_4 p4 WHERE p4.kod = b.partner_kod_4 AND p4.nev = b.nev_4)
       AND NOT EXISTS (SELECT 1 FROM public.partner_kodok k
                        WHERE k.partner_kod_4 = b.partner_kod_4
                          AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
       AND NOT EXISTS (SELECT 1 FROM public.partner_nincs_par d WHERE d.partner_kod_4 = b.partner_kod_4)
       AND NOT EXISTS (SELECT 1 FROM public.kavro_nem_par r WHERE r.partner_kod_4 = b.partner_kod_4 AND r.partner_kod_3 = 0);

-- Claims up to p_db open rows for the holder, by logistics code after p_utan
-- (NULL or 0: from the start), then from the start: as kavro_biztos_foglal,
-- through the work queue's leases (kavro_foglalas_vesz), never waiting for
-- another window; the holder's other leases are given back. The band's keys
-- are walked a batch at a time along its primary key and each looked up in
-- the view: ordered through the view, the planner read and sorted the whole
-- band (0.65 s at 400,000 rows).
CREATE OR REPLACE FUNCTION public.kavro_biztos_nincs_foglal(p_munkamenet text, p_gep text, p_felhasznalo text,
                                                           p_folyamat integer, p_utan integer, p_db integer)
    RETURNS TABLE (f_kod_4 integer, f_nev_4 text, f_pont real)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    batch constant integer := 64;
    kaptam integer[] := '{}';
    a integer;
    b_ig integer;
    seen integer;
    c record;
BEGIN
    IF p_munkamenet IS NULL OR length(p_munkamenet) < 16 THEN
        RAISE EXCEPTION 'kavro_biztos_nincs_foglal: a holder token of at least 16 characters is needed';
    END IF;
    PERFORM set_config('synchronous_commit', 'off', true);
    p_db := least(greatest(coalesce(p_db, 50), 1), 100);
    FOR fazis IN 1 .. 2 LOOP
        EXIT WHEN cardinality(kaptam) >= p_db;
        CONTINUE WHEN fazis = 2 AND coalesce(p_utan, 0) = 0;
        IF fazis = 1 THEN
            a := coalesce(p_utan, 0); b_ig := 2147483647;
        ELSE
            a := -2147483648; b_ig := p_utan;
        END IF;
        LOOP
            seen := 0;
            FOR c IN
                SELECT k.partner_kod_4 AS kulcs, v.nev_4, v.pont,
                       EXISTS (SELECT 1 FROM public.partner_foglalas f
                                WHERE f.partner_kod_4 = k.partner_kod_4 AND f.munkamenet <> p_munkamenet
                                  AND f.lejar > statement_timestamp()) AS masnal
                  FROM (SELECT b.partner_kod_4 FROM public.kavro_biztos_nincs b
                         WHERE b.partner_kod_4 > a AND b.partner_kod_4 <= b_ig
                         ORDER BY b.partner_kod_4
                         LIMIT batch) k
                  LEFT JOIN public.kavro_biztos_nincs_nyitott v ON v.partner_kod_4 = k.partner_kod_4
                 ORDER BY k.partner_kod_4
            LOOP
                seen := seen + 1;
                a := c.kulcs;
                CONTINUE WHEN c.nev_4 IS NULL OR c.masnal OR NOT public.kavro_biztos_atviheto(c.nev_4)
                           OR NOT public.kavro_foglalas_vesz(c.kulcs, p_munkamenet, p_gep, p_felhasznalo, p_folyamat);
                kaptam := kaptam || c.kulcs;
                f_kod_4 := c.kulcs;
                f_nev_4 := c.nev_4;
                f_pont := c.pont;
                RETURN NEXT;
                EXIT WHEN cardinality(kaptam) >= p_db;
            END LOOP;
            EXIT WHEN seen < batch OR cardinality(kaptam) >= p_db;
        END LOOP;
    END LOOP;
    PERFORM public.kavro_foglalas_tobbi_vissza(p_munkamenet, kaptam);
END
$$;

REVOKE EXECUTE ON FUNCTION public.kavro_biztos_nincs_foglal(text, text, text, integer, integer, integer) FROM PUBLIC;
CALL pg_temp.kavro_jogot_ad(
    tablak => ARRAY['public.kavro_biztos_nincs', 'public.kavro_biztos_nincs_nyitott']::regclass[],
    fuggvenyek => ARRAY['public.kavro_biztos_nincs_foglal(text, text, text, integer, integer, integer)']::regprocedure[],
    mire => 'on the no-counterpart band');
