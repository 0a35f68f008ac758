-- The sure "no counterpart" band: unpaired, undecided logistics partners
-- whose best billing candidates are all far from them, so that an operator
-- can confirm "Nincs párja" fifty at a time. Filled by kavro_biztos_frissit in
-- the same refresh as the sure pairs (kavro_biztos_nincs_szamol, on the
-- refresh's work tables).
--
-- Far, as chosen on generated labelled sets: the partner met no crowd of
-- namesakes (every candidate of its blocks was scored), none of its blocked
-- candidates scores kavro_biztos_min_pont() - kavro_biztos_min_elony() or
-- more, and the first five of the suggestions page's own ranking
-- (kavro_javaslatok) all score below kavro_biztos_nincs_max_pont(), none of
-- them with every word matched or a word one slip apart from one of the
-- partner's (kavro_biztos_szavak_egyeznek, kavro_biztos_csuszasok): a name
-- spelt with typos scores as low as a stranger's, but its words stay one slip
-- from its counterpart's.

CREATE TABLE IF NOT EXISTS public.kavro_biztos_nincs (
    partner_kod_4 integer     PRIMARY KEY,
    nev_4         text        NOT NULL,
    pont          real        NOT NULL, -- the best candidate's score, 0..1 (0: no candidate)
    frissitve     timestamptz NOT NULL
);

CREATE OR REPLACE FUNCTION public.kavro_biztos_nincs_max_pont() RETURNS real
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    SET search_path = pg_catalog, pg_temp
RETURN 0.45::real;

-- Called by kavro_biztos_frissit, inside it: reads its work tables (pg_temp.kb_4,
-- kb_pont, kb_zsufolt4) and replaces the band's rows.
CREATE OR REPLACE FUNCTION public.kavro_biztos_nincs_szamol(p_frissitve timestamptz) RETURNS bigint
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    n bigint;
BEGIN
    DELETE FROM public.kavro_biztos_nincs;
    -- The ranking runs for each partner that passes the cheap checks (about
    -- 9 ms each): at a million per side that is the larger part of the
    -- refresh, which the owner may leave out (PGOPTIONS='-c kavro.biztos_nincs=ki').
    IF current_setting('kavro.biztos_nincs', true) = 'ki' THEN
        RETURN 0;
    END IF;
    INSERT INTO public.kavro_biztos_nincs (partner_kod_4, nev_4, pont, frissitve)
        SELECT c.kod, c.nev, coalesce(j.legjobb, 0), p_frissitve
          FROM pg_temp.kb_4 c
          LEFT JOIN LATERAL (
                SELECT max(s.j_pont) AS legjobb,
                       bool_or(public.kavro_biztos_szavak_egyeznek(c.mag, public.kavro_nev_mag(s.j_nev))
                               OR EXISTS (SELECT 1 FROM public.kavro_biztos_csuszasok(c.mag,
                                                                                      public.kavro_nev_mag(s.j_nev))))
                           AS kozel
                  FROM public.kavro_javaslatok(c.kod, 5) s) j ON true
         WHERE NOT EXISTS (SELECT 1 FROM pg_temp.kb_pont p WHERE p.kod_4 = c.kod)
           AND NOT EXISTS (SELECT 1 FROM public.kavro_nem_par r WHERE r.partner_kod_4 = c.kod AND r.partner_kod_3 = 0)
           AND NOT EXISTS (SELECT 1 FROM pg_temp.kb_zsufolt4 z WHERE z.kod = c.kod)
           AND coalesce(j.legjobb, 0) < public.kavro_biztos_nincs_max_pont()
           AND NOT coalesce(j.kozel, false);
    GET DIAGNOSTICS n = ROW_COUNT;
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
DO $$
BEGIN
    GRANT SELECT ON public.kavro_biztos_nincs, public.kavro_biztos_nincs_nyitott TO "Kavrosoftix_egyesit_User";
    GRANT EXECUTE ON FUNCTION public.kavro_biztos_nincs_foglal(text, text, text, integer, integer, integer)
       TO "Kavrosoftix_egyesit_User";
EXCEPTION WHEN undefined_object THEN
    RAISE WARNING 'role "Kavrosoftix_egyesit_User" does not exist, no privileges granted on the no-counterpart band';
END
$$;
