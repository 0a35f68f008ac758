-- Pairs of the band that an operator turned down: a sure pair unticked when
-- its review page was stored is "not this pair". The refresh never offers it
-- again and the open rows leave it out at once; the suggestions page marks
-- that candidate of that partner as rejected, naming who rejected it.
--
-- The login role writes the table only through kavro_nem_par_rogzit and
-- kavro_nem_par_visszavon, which journal every row they write or remove
-- (action words 'elutasitas' and 'elutasitas_vissza' of journal.sql).

CREATE TABLE IF NOT EXISTS public.kavro_nem_par (
    partner_kod_4         integer     NOT NULL,
    partner_kod_3         integer     NOT NULL,
    nev_4                 text,                  -- the names as the page showed them
    nev_3                 text,
    ido                   timestamptz NOT NULL DEFAULT clock_timestamp(),
    adatbazis_felhasznalo text        NOT NULL DEFAULT session_user,
    gep                   text,                  -- the operator's host name
    felhasznalo           text,                  -- and operating-system user
    PRIMARY KEY (partner_kod_4, partner_kod_3)
);
REVOKE ALL ON public.kavro_nem_par FROM PUBLIC;

-- Records the rejections of one page: p_kod_3[i] is not the pair of
-- p_kod_4[i], with the names the partner tables hold now. A pair rejected
-- before stays as it was (its first rejection counts). Returns the logistics codes of the rows this call wrote, so that
-- taking the page back removes only those.
CREATE OR REPLACE FUNCTION public.kavro_nem_par_rogzit(p_kod_3 integer[], p_kod_4 integer[], p_gep text,
                                                      p_felhasznalo text)
    RETURNS TABLE (r_kod_3 integer, r_kod_4 integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
    WITH uj AS (
        INSERT INTO public.kavro_nem_par AS n (partner_kod_4, partner_kod_3, nev_4, nev_3, gep, felhasznalo)
            SELECT u.k4, u.k3, (SELECT p4.nev FROM public.partner_4 p4 WHERE p4.kod = u.k4 LIMIT 1),
                   (SELECT p3.nev FROM public.partner_3 p3 WHERE p3.kod = u.k3 LIMIT 1), p_gep, p_felhasznalo
              FROM unnest(p_kod_4, p_kod_3) AS u(k4, k3)
        ON CONFLICT (partner_kod_4, partner_kod_3) DO NOTHING
        RETURNING n.partner_kod_3, n.partner_kod_4, n.nev_3, n.nev_4
    ), naplo AS (
        INSERT INTO public.partner_kodok_naplo (gep, felhasznalo, muvelet, partner_kod_3, nev_3, partner_kod_4,
                                                nev_4, csere)
            SELECT p_gep, p_felhasznalo, 'elutasitas', uj.partner_kod_3, uj.nev_3, uj.partner_kod_4, uj.nev_4,
                   '[]'::jsonb
              FROM uj
    )
    SELECT uj.partner_kod_3, uj.partner_kod_4 FROM uj;
END
$$;

-- Takes rejections back (a page taken back): the rows go, each journaled.
-- Returns how many were still there.
CREATE OR REPLACE FUNCTION public.kavro_nem_par_visszavon(p_kod_3 integer[], p_kod_4 integer[], p_gep text,
                                                         p_felhasznalo text)
    RETURNS integer
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    n integer;
BEGIN
    WITH ki AS (
        DELETE FROM public.kavro_nem_par r
         USING unnest(p_kod_4, p_kod_3) AS u(k4, k3)
         WHERE r.partner_kod_4 = u.k4 AND r.partner_kod_3 = u.k3
        RETURNING r.partner_kod_3, r.nev_3, r.partner_kod_4, r.nev_4
    ), naplo AS (
        INSERT INTO public.partner_kodok_naplo (gep, felhasznalo, muvelet, partner_kod_3, nev_3, partner_kod_4,
                                                nev_4, csere)
            SELECT p_gep, p_felhasznalo, 'elutasitas_vissza', ki.partner_kod_3, ki.nev_3, ki.partner_kod_4,
                   ki.nev_4, '[]'::jsonb
              FROM ki
    )
    SELECT count(*) INTO n FROM ki;
    RETURN n;
END
$$;

REVOKE EXECUTE ON FUNCTION public.kavro_nem_par_rogzit(integer[], integer[], text, text) FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION public.kavro_nem_par_visszavon(integer[], integer[], text, text) FROM PUBLIC;
CALL pg_temp.kavro_jogot_ad(
    tablak => ARRAY['public.kavro_nem_par']::regclass[],
    fuggvenyek => ARRAY['public.kavro_nem_par_rogzit(integer[], integer[], text, text)',
                        'public.kavro_nem_par_visszavon(integer[], integer[], text, text)']::regprocedure[],
    mire => 'on the rejected pairs');
