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

-- Fills the band anew from the top 5 of every unpaired logistics item.
-- Tells its steps as it goes.
CREATE OR REPLACE PROCEDURE public.kavro_tetel_biztos_frissit()
    LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    n bigint;
BEGIN
    DROP TABLE IF EXISTS pg_temp.kavro_tetel_lista;
    -- The items are scored in parallel workers, as many as the server
    -- allows (max_parallel_workers): scored one by one, each takes some
    -- milliseconds, and a million of them took hours in one session.
    PERFORM set_config('parallel_setup_cost', '0', true), set_config('parallel_tuple_cost', '0', true),
            set_config('min_parallel_table_scan_size', '0', true),
            set_config('max_parallel_workers_per_gather', current_setting('max_parallel_workers'), true);
    CREATE TEMP TABLE kavro_tetel_lista AS
    SELECT t.kod AS kod_4, t.lang_0000040e::text AS nev_4, j.kod AS kod_3, j.nev AS nev_3, j.pont, j.mennyiseg, j.hely,
           public.kavro_tetel_biztos_pont(j.pont, j.mennyiseg) AS bp
      FROM public.tetel_4 t
           CROSS JOIN LATERAL public.kavro_tetel_javaslatok(t.kod, 5) WITH ORDINALITY
                              AS j(kod, nev, pont, mennyiseg, mas_meret, holtverseny, hely)
     WHERE NOT EXISTS (SELECT 1 FROM public.tetel_kodok k WHERE k.kod_4 = t.kod AND coalesce(k.kod_3, 0) <> 0);
    GET DIAGNOSTICS n = ROW_COUNT;
    RAISE NOTICE 'A tételek jelöltjei: % sor.', n;
    CREATE INDEX ON kavro_tetel_lista (kod_4);
    CREATE INDEX ON kavro_tetel_lista (kod_3);
    ANALYZE kavro_tetel_lista;

    DELETE FROM public.kavro_tetel_biztos;
    INSERT INTO public.kavro_tetel_biztos (kod_4, kod_3, nev_4, nev_3, pont, masodik, frissitve)
    SELECT b.kod_4, b.kod_3, b.nev_4, b.nev_3, b.pont, m.masodik, now()
      FROM kavro_tetel_lista b
           CROSS JOIN LATERAL (SELECT max(CASE WHEN o.kod_4 = b.kod_4
                                                    AND public.kavro_tetel_szavak_benne(public.kavro_tetel_szavak(b.nev_3),
                                                                                        public.kavro_tetel_szavak(o.nev_3))
                                               THEN o.bp + 0.2 - public.kavro_tetel_biztos_min_elony()
                                               ELSE o.bp END) AS masodik
                                 FROM kavro_tetel_lista o
                                WHERE (o.kod_4 = b.kod_4 AND o.hely > 1)
                                   OR (o.kod_3 = b.kod_3 AND o.kod_4 <> b.kod_4)) m
     WHERE b.hely = 1 AND b.mennyiseg = 2 AND b.pont >= public.kavro_tetel_biztos_min_pont()
       AND coalesce(m.masodik, 0) <= b.bp - public.kavro_tetel_biztos_min_elony()
       AND public.kavro_tetel_szavak_egyeznek(public.kavro_tetel_szavak(b.nev_4), public.kavro_tetel_szavak(b.nev_3));
    GET DIAGNOSTICS n = ROW_COUNT;
    RAISE NOTICE 'A tételek biztos párjai: %.', n;
    DROP TABLE kavro_tetel_lista;
END
$$;

DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'Kavrosoftix_egyesit_User') THEN
        GRANT SELECT ON public.kavro_tetel_biztos TO "Kavrosoftix_egyesit_User";
        GRANT EXECUTE ON FUNCTION public.kavro_tetel_biztos_pont(real, integer), public.kavro_tetel_biztos_min_pont(),
                                  public.kavro_tetel_szavak_egyeznek(text, text), public.kavro_tetel_szavak_benne(text, text),
                                  public.kavro_tetel_biztos_min_elony()
           TO "Kavrosoftix_egyesit_User";
    END IF;
END
$$;
