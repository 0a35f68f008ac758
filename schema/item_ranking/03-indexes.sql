-- The index the rough cut reads, and the program's rights.

SET maintenance_work_mem = '256MB';
-- The rough cut's index: the quantities' key, then the key it finds the
-- nearest of (GiST: a signature of 256 bytes keeps the short keys of
-- look-alike items apart, as for the partner names). A search among the
-- items of the same quantities descends only where they are; one over all
-- items reads the second column alone, about as fast as an index of it alone.
CREATE EXTENSION IF NOT EXISTS btree_gist SCHEMA public;
CREATE INDEX IF NOT EXISTS tetel_3_meret_kulcs_idx
    ON public.tetel_3 USING gist (public.kavro_tetel_meret_kulcs(lang_0000040e),
                                  public.kavro_tetel_kulcs(lang_0000040e) public.gist_trgm_ops (siglen = 256));
-- The index of the key alone, which this one replaces.
DROP INDEX IF EXISTS public.tetel_3_kulcs_trgm_idx;
-- Whether a billing item is paired is asked for every candidate.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
                    WHERE i.indrelid = 'public.tetel_kodok'::regclass AND a.attname = 'kod_3') THEN
        CREATE INDEX tetel_kodok_kod_3_idx ON public.tetel_kodok (kod_3);
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
                    WHERE i.indrelid = 'public.tetel_kodok'::regclass AND a.attname = 'kod_4') THEN
        CREATE INDEX tetel_kodok_kod_4_idx ON public.tetel_kodok (kod_4);
    END IF;
END
$$;
ANALYZE public.tetel_3;

CALL pg_temp.kavro_jogot_ad(
    fuggvenyek => ARRAY['public.kavro_tetel_alap(text)', 'public.kavro_tetel_egysegek()',
                        'public.kavro_tetel_bontas(text)', 'public.kavro_tetel_szam(numeric)',
                        'public.kavro_tetel_mennyisegek(text)', 'public.kavro_tetel_szavak(text)',
                        'public.kavro_tetel_kulcs(text)', 'public.kavro_tetel_meret_kulcs(text)',
                        'public.kavro_tetel_durva(text, text, text[], boolean, integer)',
                        'public.kavro_bontas_mennyisegek(text)', 'public.kavro_bontas_kulcs(text)',
                        'public.kavro_tetel_egyezes(text[], text[])', 'public.kavro_tetel_mas_meret(text[], text[])',
                        'public.kavro_tetel_parositva_3(integer)', 'public.kavro_tetel_javaslatok(integer, integer)',
                        'public.kavro_tetel_javaslat_verzio()']::regprocedure[]);
