-- Steps for a database set up by an older version of this script, run before
-- everything else: what the current functions cannot replace in place is
-- dropped here.

-- The version the indexes were built with; when the normalisation changed
-- since, 07-indexes.sql rebuilds them.
DO $$
DECLARE
    old integer := 0;
BEGIN
    IF to_regprocedure('public.kavro_javaslat_verzio()') IS NOT NULL THEN
        EXECUTE 'SELECT public.kavro_javaslat_verzio()' INTO old;
    END IF;
    PERFORM set_config('kavro.javaslat_regi_verzio', old::text, false);
END
$$;

-- kavro_durva_legjobbak without p_szak (six arguments): beside the current
-- one a call with six arguments would find two functions. Its privileges are
-- granted again at the end.
DROP FUNCTION IF EXISTS public.kavro_durva_legjobbak(integer[], text[], text, text, integer, double precision);

-- kavro_durva_vagas with its parameters named without the p_: CREATE OR
-- REPLACE cannot rename a parameter, so such a one is dropped first (its
-- privileges are granted again at the end).
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_proc
                WHERE oid = to_regprocedure('public.kavro_durva_vagas(tsquery[], integer, text, text, integer, double precision)')
                  AND proargnames[1] <> 'p_kerdesek') THEN
        DROP FUNCTION public.kavro_durva_vagas(tsquery[], integer, text, text, integer, double precision);
    END IF;
END
$$;

-- No longer used; dropped where it is still found.
DROP FUNCTION IF EXISTS public.kavro_reszek_olvasasa(tsquery[], integer);

-- The logistics side's names are not searched nearest first: a trigram index
-- on them is not read and is dropped where it is still found.
DROP INDEX IF EXISTS partner_4_nev_mag_trgm_idx;
