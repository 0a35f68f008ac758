-- The items' sure band: for each unpaired logistics item whose best
-- candidate leaves no doubt, that billing item, for review fifty at a time.

-- One row per logistics item in the band; the names are those the scores
-- were computed from.
CREATE TABLE IF NOT EXISTS public.kavro_tetel_biztos (
    kod_4     integer     PRIMARY KEY,
    kod_3     integer     NOT NULL,
    nev_4     text        NOT NULL,
    nev_3     text        NOT NULL,
    pont      real        NOT NULL, -- the word score of the pair, 0..1
    masodik   real,                 -- the best band score after it, either side; NULL when none
    frissitve timestamptz NOT NULL
);
CREATE INDEX IF NOT EXISTS kavro_tetel_biztos_kod_3_idx ON public.kavro_tetel_biztos (kod_3);

-- What each refresh found, the partners' and the items' (band.sql makes it
-- too).
\ir ../band/05-refreshed.sql

-- Raised whenever the band's rules or its review page's functions change
-- (item_ranking/05-review.sql, 07-claims.sql, 09-none-review.sql); the
-- program and status.sql ask for it, as for band.sql's kavro_biztos_verzio
-- (1: the band, its pages claimed through the work queue's leases, rejected
-- pairs and the "no counterpart" band). The rules' changes take effect at
-- the next refresh.
CREATE OR REPLACE FUNCTION public.kavro_tetel_biztos_verzio() RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 1;

-- A candidate's score as the band weighs competitors: its word score, times
-- 0.9 when one side writes a quantity the other lacks, times 0.5 when a
-- quantity differs. So a near-twin (the same words, another quantity) that
-- lacks the quantity stays within the margin of the true item and keeps the
-- pair out of the band; one with another size needs the best's words to
-- agree badly to come near.
CREATE OR REPLACE FUNCTION public.kavro_tetel_biztos_pont(pont real, mennyiseg integer) RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN (pont * CASE mennyiseg WHEN 2 THEN 1.0 WHEN 1 THEN 0.9 ELSE 0.5 END)::real;

-- Whether every word of name a (kavro_tetel_szavak) has a counterpart in
-- name b: the same word, an abbreviation of it, one with a slip
-- (kavro_szo_pont at least 0.7).
CREATE OR REPLACE FUNCTION public.kavro_tetel_szavak_benne(a text, b text) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
BEGIN ATOMIC
    SELECT NOT EXISTS (SELECT 1 FROM unnest(string_to_array(a, ' ')) AS x
                        WHERE x <> '' AND NOT EXISTS (SELECT 1 FROM unnest(string_to_array(b, ' ')) AS y
                                                       WHERE y <> '' AND public.kavro_szo_pont(x, y) >= 0.7));
END;

-- Each word of either name has a counterpart in the other. A word only one
-- name has, a brand or another colour, leaves the pair to the operator
-- however well the rest agrees.
CREATE OR REPLACE FUNCTION public.kavro_tetel_szavak_egyeznek(a text, b text) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN public.kavro_tetel_szavak_benne(a, b) AND public.kavro_tetel_szavak_benne(b, a);

-- When a best candidate is sure: its quantities agree exactly, its words
-- score at least kavro_tetel_biztos_min_pont() and each has a counterpart
-- (kavro_tetel_szavak_egyeznek), and every other candidate of
-- the logistics item, and every other logistics item that lists the billing
-- item, scores (kavro_tetel_biztos_pont) at least kavro_tetel_biztos_min_elony()
-- below it: no tie, no competing claim and no near-twin within the margin on
-- either side. A candidate that holds every word of the best one and more
-- (a brand, a colour) needs a wider margin, 0.2: a logistics name cut short
-- of a word may stand for it as well.
CREATE OR REPLACE FUNCTION public.kavro_tetel_biztos_min_pont() RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 0.8::real;

CREATE OR REPLACE FUNCTION public.kavro_tetel_biztos_min_elony() RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 0.12::real;

-- Fills the band anew from the top 5 of every unpaired logistics item, the
-- ranking's (kavro_tetel_javaslatok) worked out for all of them at once:
-- every unpaired item of both sides taken apart once into a work table, the
-- billing side's with the rough cut's index on plain columns; then for each
-- logistics item the rough cut over it (kavro_tetel_durva_munka): the 25
-- nearest keys of the same quantities, scored; for the ones with fewer than
-- 5 candidates among them, the best 25 of the 60 nearest keys of all by the
-- rough score, scored too; the first 5 in the ranking's order are the list
-- the rules read. (Only unpaired billing items are in the work table, so
-- these are the nearest unpaired, where the ranking leaves out the paired
-- ones among its nearest 60.) Tells its steps as it goes. Two refreshes at
-- once take turns.
CREATE OR REPLACE PROCEDURE public.kavro_tetel_biztos_frissit()
    LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    n bigint;
    kezdet timestamptz := clock_timestamp();
BEGIN
    PERFORM pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext('kavro_tetel_biztos_frissit'));
    -- Scored in parallel workers, as many as the server allows
    -- (max_parallel_workers). The work tables are ordinary (unlogged) ones
    -- because workers cannot read a session's temporary tables; they go at
    -- the end, and with the transaction when it fails.
    PERFORM set_config('parallel_setup_cost', '0', true), set_config('parallel_tuple_cost', '0', true),
            set_config('min_parallel_table_scan_size', '0', true),
            set_config('max_parallel_workers_per_gather', current_setting('max_parallel_workers'), true),
            set_config('maintenance_work_mem', '256MB', true);
    -- Left by a refresh that failed; asked first, so that a refresh tells
    -- only its steps.
    IF EXISTS (SELECT 1 FROM unnest(ARRAY['public.kavro_tetel_munka_3', 'public.kavro_tetel_munka_4',
                                          'public.kavro_tetel_munka_5', 'public.kavro_tetel_munka_6',
                                          'public.kavro_tetel_lista', 'public.kavro_tetel_top',
                                          'public.kavro_tetel_elso']) AS t WHERE to_regclass(t) IS NOT NULL) THEN
        DROP TABLE IF EXISTS public.kavro_tetel_munka_3, public.kavro_tetel_munka_4, public.kavro_tetel_munka_5,
                             public.kavro_tetel_munka_6, public.kavro_tetel_lista, public.kavro_tetel_top,
                             public.kavro_tetel_elso;
    END IF;

    -- OFFSET 0: each name taken apart once, in the workers.
    CREATE UNLOGGED TABLE public.kavro_tetel_munka_3 AS
    SELECT s.kod, s.nev, split_part(s.b, ' | ', 1) AS szavak, split_part(s.b, ' | ', 2) AS meret,
           public.kavro_bontas_kulcs(s.b) AS kulcs, coalesce(public.kavro_bontas_mennyisegek(s.b), '{}') AS menny
      FROM (SELECT t.kod, t.lang_0000040e::text AS nev, public.kavro_tetel_bontas(t.lang_0000040e) AS b
              FROM public.tetel_3 t
             WHERE t.lang_0000040e IS NOT NULL AND NOT public.kavro_tetel_parositva_3(t.kod)
            OFFSET 0) s;
    CREATE INDEX ON public.kavro_tetel_munka_3 USING gist (meret, kulcs public.gist_trgm_ops (siglen = 256));
    ANALYZE public.kavro_tetel_munka_3;
    CREATE UNLOGGED TABLE public.kavro_tetel_munka_4 AS
    SELECT s.kod, s.nev, split_part(s.b, ' | ', 1) AS szavak, split_part(s.b, ' | ', 2) AS meret,
           public.kavro_bontas_kulcs(s.b) AS kulcs, coalesce(public.kavro_bontas_mennyisegek(s.b), '{}') AS menny
      FROM (SELECT t.kod, t.lang_0000040e::text AS nev, public.kavro_tetel_bontas(t.lang_0000040e) AS b
              FROM public.tetel_4 t
             WHERE btrim(t.lang_0000040e) <> ''
               AND NOT EXISTS (SELECT 1 FROM public.tetel_kodok k WHERE k.kod_4 = t.kod AND coalesce(k.kod_3, 0) <> 0)
            OFFSET 0) s;
    ANALYZE public.kavro_tetel_munka_4;

    -- The same quantities: the 25 nearest keys, scored.
    CREATE UNLOGGED TABLE public.kavro_tetel_lista AS
    SELECT w.kod AS kod_4, c.kod AS kod_3, c.nev AS nev_3, c.szavak AS szavak_3, c.e AS mennyiseg, (1 - c.tav)::real AS betu,
           public.kavro_mag_szopont(c.szavak, w.szavak)::real AS pont
      FROM public.kavro_tetel_munka_4 w
           CROSS JOIN LATERAL public.kavro_tetel_durva_munka(w.kulcs, w.meret, w.menny, true, 25) c;
    CREATE INDEX ON public.kavro_tetel_lista (kod_4);
    ANALYZE public.kavro_tetel_lista;
    -- Fewer than 5 candidates: the nearest keys of all too (those items
    -- first, so that only they are searched again).
    CREATE UNLOGGED TABLE public.kavro_tetel_munka_6 AS
    SELECT w.*
      FROM public.kavro_tetel_munka_4 w
           LEFT JOIN (SELECT l.kod_4, count(*) AS db FROM public.kavro_tetel_lista l WHERE l.pont >= 0.3 GROUP BY l.kod_4) g
                  ON g.kod_4 = w.kod
     WHERE coalesce(g.db, 0) < 5;
    ANALYZE public.kavro_tetel_munka_6;
    CREATE UNLOGGED TABLE public.kavro_tetel_munka_5 AS
    SELECT w.kod AS kod_4, c.kod AS kod_3, c.nev AS nev_3, c.szavak AS szavak_3, c.e AS mennyiseg, (1 - c.tav)::real AS betu,
           public.kavro_mag_szopont(c.szavak, w.szavak)::real AS pont
      FROM public.kavro_tetel_munka_6 w
           CROSS JOIN LATERAL public.kavro_tetel_durva_munka(w.kulcs, w.meret, w.menny, false, 25) c
     WHERE NOT EXISTS (SELECT 1 FROM public.kavro_tetel_lista l WHERE l.kod_4 = w.kod AND l.kod_3 = c.kod);
    INSERT INTO public.kavro_tetel_lista SELECT * FROM public.kavro_tetel_munka_5;
    DROP TABLE public.kavro_tetel_munka_5, public.kavro_tetel_munka_6;

    -- Each item's first 5 in the ranking's order.
    CREATE UNLOGGED TABLE public.kavro_tetel_top AS
    SELECT x.kod_4, w.nev AS nev_4, w.szavak AS szavak_4, x.kod_3, x.nev_3, x.szavak_3, x.pont, x.mennyiseg, x.hely,
           public.kavro_tetel_biztos_pont(x.pont, x.mennyiseg) AS bp
      FROM (SELECT l.*, row_number() OVER (PARTITION BY l.kod_4 ORDER BY l.mennyiseg DESC, l.pont DESC, l.betu DESC, l.kod_3) AS hely
              FROM public.kavro_tetel_lista l
             WHERE l.pont >= 0.3) x
           JOIN public.kavro_tetel_munka_4 w ON w.kod = x.kod_4
     WHERE x.hely <= 5;
    GET DIAGNOSTICS n = ROW_COUNT;
    RAISE NOTICE 'A tételek jelöltjei: % sor (% s).', n, round(extract(epoch FROM clock_timestamp() - kezdet)::numeric, 1);
    -- The "no counterpart" band reads these work tables (08-none.sql).
    n := public.kavro_tetel_biztos_nincs_szamol();
    RAISE NOTICE 'A tételek biztosan nincs párja sávja: % (% s).', n, round(extract(epoch FROM clock_timestamp() - kezdet)::numeric, 1);
    DROP TABLE public.kavro_tetel_munka_3, public.kavro_tetel_munka_4, public.kavro_tetel_lista;
    CREATE INDEX ON public.kavro_tetel_top (kod_4);
    CREATE INDEX ON public.kavro_tetel_top (kod_3);
    ANALYZE public.kavro_tetel_top;
    -- The first candidates that may be sure, their words compared (some
    -- 0.1 ms a pair) in the workers.
    CREATE UNLOGGED TABLE public.kavro_tetel_elso AS
    SELECT b.*
      FROM public.kavro_tetel_top b
     WHERE b.hely = 1 AND b.mennyiseg = 2 AND b.pont >= public.kavro_tetel_biztos_min_pont()
       AND public.kavro_tetel_szavak_egyeznek(b.szavak_4, b.szavak_3);

    DELETE FROM public.kavro_tetel_biztos;
    INSERT INTO public.kavro_tetel_biztos (kod_4, kod_3, nev_4, nev_3, pont, masodik, frissitve)
    SELECT b.kod_4, b.kod_3, b.nev_4, b.nev_3, b.pont, m.masodik, now()
      FROM public.kavro_tetel_elso b
           CROSS JOIN LATERAL (SELECT max(CASE WHEN o.kod_4 = b.kod_4 AND public.kavro_tetel_szavak_benne(b.szavak_3, o.szavak_3)
                                               THEN o.bp + 0.2 - public.kavro_tetel_biztos_min_elony()
                                               ELSE o.bp END) AS masodik
                                 FROM public.kavro_tetel_top o
                                WHERE (o.kod_4 = b.kod_4 AND o.hely > 1)
                                   OR (o.kod_3 = b.kod_3 AND o.kod_4 <> b.kod_4)) m
     WHERE coalesce(m.masodik, 0) <= b.bp - public.kavro_tetel_biztos_min_elony();
    GET DIAGNOSTICS n = ROW_COUNT;
    RAISE NOTICE 'A tételek biztos párjai: % (% s).', n, round(extract(epoch FROM clock_timestamp() - kezdet)::numeric, 1);
    DROP TABLE public.kavro_tetel_top, public.kavro_tetel_elso;
    PERFORM public.kavro_sav_frissult('tetel', now(), n, (SELECT count(*) FROM public.kavro_tetel_biztos_nincs),
                                      public.kavro_tetel_javaslat_verzio());
END
$$;

CALL pg_temp.kavro_jogot_ad(
    tablak => ARRAY['public.kavro_tetel_biztos']::regclass[],
    fuggvenyek => ARRAY['public.kavro_tetel_biztos_pont(real, integer)', 'public.kavro_tetel_biztos_min_pont()',
                        'public.kavro_tetel_szavak_egyeznek(text, text)',
                        'public.kavro_tetel_szavak_benne(text, text)',
                        'public.kavro_tetel_biztos_min_elony()', 'public.kavro_tetel_biztos_verzio()']::regprocedure[],
    szol => false);
