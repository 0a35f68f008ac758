-- What the last refresh of each band found, one row per kind (the partners'
-- kavro_biztos_frissit, the items' kavro_tetel_biztos_frissit): when, how
-- many sure pairs, how many "no counterpart" rows, and the version of the
-- ranking it was made with. A band that a refresh left empty found nothing
-- (late in the merge, or every partner paired): status.sql reports it ready,
-- and install.sql fills again only a band never refreshed, one made with
-- another version of the ranking, or when asked to. The owner's alone. Run
-- by band.sql and by item_ranking.sql (which may run without band.sql).

DO $$
DECLARE
    k record;
    verzio integer;
BEGIN
    IF to_regclass('public.kavro_sav_frissites') IS NOT NULL THEN
        RETURN;
    END IF;
    CREATE TABLE public.kavro_sav_frissites (
        fajta           text        PRIMARY KEY CHECK (fajta IN ('partner', 'tetel')),
        frissitve       timestamptz NOT NULL,
        parok           bigint      NOT NULL, -- sure pairs the refresh put in the band
        nincs           bigint      NOT NULL, -- rows of the "no counterpart" band
        javaslat_verzio integer     NOT NULL  -- kavro_javaslat_verzio, the items' kavro_tetel_javaslat_verzio
    );
    REVOKE ALL ON public.kavro_sav_frissites FROM PUBLIC;
    -- A band filled before this record existed was refreshed: its row, with
    -- the version its ranking had when this set-up began (suggest.sql keeps
    -- the partners' in kavro.javaslat_regi_verzio; in install.sql
    -- item_ranking.sql runs after band.sql, so the items' is still the one
    -- installed).
    FOR k IN
        SELECT * FROM (VALUES ('partner', 'public.kavro_biztos', 'public.kavro_biztos_nincs', 'public.kavro_javaslat_verzio()',
                               nullif(current_setting('kavro.javaslat_regi_verzio', true), '')::integer),
                              ('tetel', 'public.kavro_tetel_biztos', 'public.kavro_tetel_biztos_nincs',
                               'public.kavro_tetel_javaslat_verzio()', NULL)) AS v(fajta, sav, nincs, fuggveny, regi)
    LOOP
        CONTINUE WHEN to_regclass(k.sav) IS NULL;
        verzio := k.regi;
        IF verzio IS NULL AND to_regprocedure(k.fuggveny) IS NOT NULL THEN
            EXECUTE 'SELECT ' || k.fuggveny INTO verzio;
        END IF;
        EXECUTE format('INSERT INTO public.kavro_sav_frissites (fajta, frissitve, parok, nincs, javaslat_verzio) '
                       'SELECT %L, max(b.frissitve), count(*), %s, $1 FROM %s b HAVING count(*) > 0',
                       k.fajta,
                       CASE WHEN to_regclass(k.nincs) IS NOT NULL THEN format('(SELECT count(*) FROM %s)', k.nincs)
                            ELSE '0' END,
                       k.sav)
            USING coalesce(verzio, 0);
    END LOOP;
END
$$;

-- Called once at the end of each refresh, in its transaction: a refresh that
-- fails records nothing.
CREATE OR REPLACE FUNCTION public.kavro_sav_frissult(p_fajta text, p_frissitve timestamptz, p_parok bigint,
                                                     p_nincs bigint, p_javaslat_verzio integer) RETURNS void
    LANGUAGE sql VOLATILE
BEGIN ATOMIC
    INSERT INTO public.kavro_sav_frissites AS f (fajta, frissitve, parok, nincs, javaslat_verzio)
    VALUES (p_fajta, p_frissitve, p_parok, p_nincs, p_javaslat_verzio)
    ON CONFLICT (fajta) DO UPDATE
       SET frissitve = excluded.frissitve, parok = excluded.parok, nincs = excluded.nincs,
           javaslat_verzio = excluded.javaslat_verzio;
END;
REVOKE ALL ON FUNCTION public.kavro_sav_frissult(text, timestamptz, bigint, bigint, integer) FROM PUBLIC;
