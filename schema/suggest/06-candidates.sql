-- The ranking the suggestions page calls: the best unpaired billing partners
-- for one logistics partner, and the version of what these functions return.

-- The billing partners p_kodok scored against logistics partner p_kod, as
-- its candidates are ranked: the cores word by word (nevpont) times the legal
-- forms' share (pont); with tax number columns (p_ado_3 of partner_3, p_ado_4
-- of partner_4) agreement of the first 8 digits lifts a name above every name
-- without it, disagreement halves it, and a number missing on either side
-- costs a tenth (vegso, what a list is sorted by). The one scoring of the
-- candidates (kavro_javaslatok) and of the operator's own search, so that a
-- name found both ways shows the same percentage. Unordered, unfiltered: the
-- caller chooses.
CREATE OR REPLACE FUNCTION public.kavro_pontozas(p_kod integer, p_kodok integer[],
                                                 p_ado_3 name DEFAULT NULL, p_ado_4 name DEFAULT NULL)
    RETURNS TABLE (kod integer, nev text, jelolt text, mag text, forma text, l_forma text,
                   nevpont real, pont real, ado boolean, vegso real)
    LANGUAGE plpgsql STABLE
    SET jit = off
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    -- In the table's collation: the name arguments would give the variables C.
    l_jelolt text COLLATE "default";
    l_ado text;
    tax boolean := p_ado_3 IS NOT NULL AND p_ado_4 IS NOT NULL;
BEGIN
    SELECT public.kavro_nev_jelolt(p4.nev) INTO l_jelolt FROM public.partner_4 p4 WHERE p4.kod = p_kod AND p4.kod <> 0;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    IF tax THEN
        EXECUTE format('SELECT public.kavro_adoszam8(p4.%I::text) FROM public.partner_4 p4 WHERE p4.kod = $1', p_ado_4)
           INTO l_ado USING p_kod;
    END IF;
    RETURN QUERY EXECUTE format($q$
        WITH named AS MATERIALIZED (
            -- Materialised, each step: inlined, the planner would normalise
            -- and score every name again for the filter and the sort.
            SELECT p3.kod, p3.nev::text AS nev, public.kavro_nev_jelolt(p3.nev) AS jelolt, %1$s AS ado
              FROM unnest($1::integer[]) AS u(kod) JOIN public.partner_3 p3 ON p3.kod = u.kod
        ), parts AS MATERIALIZED (
            SELECT n.*, public.kavro_jelolt_mag(n.jelolt) AS mag, public.kavro_jelolt_forma(n.jelolt) AS forma
              FROM named n
        ), scored AS MATERIALIZED (
            SELECT x.kod, x.nev, x.jelolt, x.mag, x.forma, x.nevpont,
                   (x.nevpont * public.kavro_forma_szorzo(x.forma, $3))::real AS pont,
                   CASE WHEN $4::text IS NULL OR x.ado IS NULL THEN NULL ELSE x.ado = $4 END AS ado
              FROM (SELECT p.*, public.kavro_mag_szopont(p.mag, $2) AS nevpont FROM parts p) x
        )
        SELECT s.kod, s.nev, s.jelolt, s.mag, s.forma, $3, s.nevpont, s.pont, s.ado,
               (CASE WHEN s.ado THEN 0.9 + 0.1 * s.pont
                     WHEN NOT s.ado THEN 0.45 * s.pont
                     WHEN $5 THEN 0.9 * s.pont
                     ELSE s.pont END)::real
          FROM scored s
        $q$, CASE WHEN tax THEN format('public.kavro_adoszam8(p3.%I::text)', p_ado_3) ELSE 'NULL::text' END)
    USING p_kodok, public.kavro_jelolt_mag(l_jelolt), public.kavro_jelolt_forma(l_jelolt), l_ado, tax;
END
$$;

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
    SET search_path = pg_catalog, pg_temp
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
    SELECT p4.nev, public.kavro_nev_jelolt(p4.nev) INTO l_nev, l_jelolt FROM public.partner_4 p4 WHERE p4.kod = p_kod AND p4.kod <> 0;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    l_mag := public.kavro_jelolt_mag(l_jelolt);
    l_forma := public.kavro_jelolt_forma(l_jelolt);
    l_kulcsok := public.kavro_jelolt_kulcsok(l_jelolt);
    IF tax THEN
        EXECUTE format('SELECT public.kavro_adoszam8(p4.%I::text) FROM public.partner_4 p4 WHERE p4.kod = $1', p_ado_4)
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
      FROM (SELECT p3.kod, p3.nev FROM public.partner_3 p3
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
        IF (SELECT t.reltuples FROM pg_class t WHERE t.oid = 'public.partner_3'::regclass) <= 100000 THEN
            EXECUTE $q$
                SELECT coalesce(array_agg(n.kod), '{}')
                  FROM (SELECT p3.kod FROM public.partner_3 p3
                         WHERE p3.kod <> 0 AND public.kavro_nev_mag(p3.nev) OPERATOR(public.%) $1
                         ORDER BY public.kavro_nev_mag(p3.nev) OPERATOR(public.<->) $1
                         LIMIT 3 * $2 + 10) n
                 WHERE NOT EXISTS (SELECT 1 FROM public.partner_kodok k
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
            (SELECT p3.kod FROM public.partner_3 p3
              WHERE $3::text IS NOT NULL AND %1$s = $3 AND p3.kod <> 0
                AND NOT EXISTS (SELECT 1 FROM public.partner_kodok k
                                 WHERE k.partner_kod_3 = p3.kod
                                   AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
              LIMIT 10)
        ), ranked AS MATERIALIZED (
            SELECT s.* FROM public.kavro_pontozas($6, ARRAY(SELECT pool.kod FROM pool), $7, $8) s
             WHERE s.pont > 0 OR s.ado
        )
        -- Equal scores in an order, a tie staying a tie, told only for the
        -- names that may make the list: the shared words in the same order
        -- first, then the nearer spelling ("Vrga" is nearer "Vagra" than
        -- "Kecskeméti"), then the spelling as written (abbreviated where this
        -- one is, the same legal form's spelling).
        SELECT r.*,
               CASE WHEN rank() OVER w <= $4 THEN public.kavro_sorrend(r.mag, $2) END AS sorrend,
               CASE WHEN rank() OVER w <= $4 THEN public.kavro_mag_pont(r.mag, $2) END AS hasonlo,
               CASE WHEN rank() OVER w <= $4 THEN public.similarity(public.kavro_durva(r.nev), $5) END AS betu
          FROM ranked r
        WINDOW w AS (ORDER BY r.vegso DESC)
         ORDER BY vegso DESC, sorrend DESC, hasonlo DESC, betu DESC, kod
         LIMIT $4
        $q$, ado_3);
    l_pontozas := 'SELECT coalesce(jsonb_agg(to_jsonb(s) ORDER BY s.vegso DESC, s.sorrend DESC, s.hasonlo DESC, s.betu DESC, s.kod), ''[]''),'
                  ' max(s.vegso), string_agg(s.mag, '' '') FROM (' || l_pontozas || ') s';
    EXECUTE l_pontozas INTO l_sorok, s, l_mag_szavak USING pool, l_mag, l_ado, p_db, l_durva, p_kod, p_ado_3, p_ado_4;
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
                        l_mag, l_ado, p_db, l_durva, p_kod, p_ado_3, p_ado_4;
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
                  FROM (SELECT p4.kod, p4.nev FROM public.partner_4 p4
                         WHERE public.kavro_nev_kulcsok(p4.nev) && c_kulcsok
                           AND p4.kod <> 0 AND p4.kod <> p_kod
                         LIMIT 40) n
                 WHERE NOT EXISTS (SELECT 1 FROM public.partner_kodok k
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
                              FROM (SELECT p3.kod, p3.nev FROM public.partner_3 p3
                                     WHERE public.kavro_nev_kulcsok(p3.nev) && o_kulcsok AND p3.kod <> 0
                                     LIMIT 25) n
                             WHERE NOT EXISTS (SELECT 1 FROM public.partner_kodok k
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
RETURN 11;
