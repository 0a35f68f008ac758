-- Sure pairs by name: a name that many partners of the other side nearly
-- share is not one firm's. A sole trader's name is kept apart by no
-- register: at a million partners a side the same personal name stands
-- dozens of times on each, and a typo both systems happen to share
-- ("Mjor Katalin e.v." on both sides, beside thirty "Major Katalin e.v.")
-- makes a name that looks unique and pairs two different people. Such a
-- pair's partner has a crowd of look-alikes: candidates of the other side,
-- scored by the refresh (kb_pont), of the same legal form (or none on
-- both), with a counterpart for every word of its name
-- (kavro_biztos_szavak_egyeznek), however far behind they score. A firm's
-- look-alikes differ in the form, which the form check tells apart, or are
-- a few typos of the same firm.

-- How many such look-alikes of either partner keep a sure pair out. Chosen
-- on generated labelled sets (docs/band.md, "Sure pairs at 1,000,000 per
-- side"): true pairs had at most 4, the wrong pairs of two namesakes 20 or
-- more.
CREATE OR REPLACE FUNCTION public.kavro_biztos_hasonmas_max() RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 10;

-- Called by kavro_biztos_frissit, inside it, after the other name rules:
-- removes from its work table pg_temp.kb_uj the pairs one of whose partners
-- has kavro_biztos_hasonmas_max() look-alikes or more, and returns how many.
CREATE OR REPLACE FUNCTION public.kavro_biztos_hasonmasok() RETURNS bigint
    LANGUAGE plpgsql VOLATILE
    SET jit = off
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    n bigint;
    cap constant integer := public.kavro_biztos_hasonmas_max();
BEGIN
    -- A second refresh in one transaction finds the first one's table.
    IF to_regclass('pg_temp.kb_hasonmas') IS NOT NULL THEN
        DROP TABLE pg_temp.kb_hasonmas;
    END IF;
    CREATE TEMP TABLE kb_hasonmas ON COMMIT DROP AS
        SELECT u.kod_4
          FROM pg_temp.kb_uj u
          JOIN pg_temp.kb_pont q ON q.kod_4 = u.kod_4 AND q.kod_3 <> u.kod_3
          JOIN pg_temp.kb_3 a ON a.kod = q.kod_3
          JOIN pg_temp.kb_4 c ON c.kod = u.kod_4
         WHERE a.forma IS NOT DISTINCT FROM c.forma AND public.kavro_biztos_szavak_egyeznek(a.mag, c.mag)
         GROUP BY u.kod_4
        HAVING count(*) >= cap
        UNION
        SELECT u.kod_4
          FROM pg_temp.kb_uj u
          JOIN pg_temp.kb_pont q ON q.kod_3 = u.kod_3 AND q.kod_4 <> u.kod_4
          JOIN pg_temp.kb_4 c ON c.kod = q.kod_4
          JOIN pg_temp.kb_3 a ON a.kod = u.kod_3
         WHERE a.forma IS NOT DISTINCT FROM c.forma AND public.kavro_biztos_szavak_egyeznek(a.mag, c.mag)
         GROUP BY u.kod_4
        HAVING count(*) >= cap;
    DELETE FROM pg_temp.kb_uj u USING pg_temp.kb_hasonmas h WHERE h.kod_4 = u.kod_4;
    GET DIAGNOSTICS n = ROW_COUNT;
    RAISE NOTICE 'kavro_biztos_frissit: % sure pairs left out: % or more look-alike names of one legal form', n, cap;
    RETURN n;
END
$$;

REVOKE ALL ON FUNCTION public.kavro_biztos_hasonmasok() FROM PUBLIC;
