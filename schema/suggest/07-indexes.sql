-- The indexes the look-ups read, the statistics, and the program's rights on
-- the functions.

SET maintenance_work_mem = '256MB';
-- Indexes built by a version older than the last change of the normalisation
-- (kavro_nev_mag, kavro_nev_kulcsok, kavro_nev_szavak) are rebuilt: they hold
-- what the old functions returned. Raise normalisation_changed to the new
-- version whenever such a change is made. Those missing are made below. The
-- version the run began with was kept by 01-upgrade.sql.
DO $$
DECLARE
    old integer := current_setting('kavro.javaslat_regi_verzio')::integer;
    normalisation_changed constant integer := 11;
    idx text;
BEGIN
    IF old > 0 AND old < normalisation_changed THEN
        RAISE NOTICE 'suggest.sql: the normalisation changed since version %, rebuilding the name indexes', old;
        FOREACH idx IN ARRAY ARRAY['partner_3_nev_mag_trgm_idx', 'partner_3_nev_kulcs_idx', 'partner_4_nev_kulcs_idx',
                                   'partner_3_nev_szo_idx'] LOOP
            IF to_regclass(idx) IS NOT NULL THEN
                EXECUTE format('REINDEX INDEX %I', idx);
            END IF;
        END LOOP;
    END IF;
END
$$;
-- Nearest names first (ORDER BY core <-> core) needs GiST. A signature of 256
-- bytes rather than the default 12 keeps names of 20 to 60 letters apart: on a
-- million look-alike names it made a nearest-name search 3 to 5 times faster.
-- Only the billing side is searched that way.
CREATE INDEX IF NOT EXISTS partner_3_nev_mag_trgm_idx
    ON partner_3 USING gist (public.kavro_nev_mag(nev) public.gist_trgm_ops (siglen = 256));
-- The name keys of both sides. Written straight into the index rather than
-- through a pending list: the lists are read far more often than written.
CREATE INDEX IF NOT EXISTS partner_3_nev_kulcs_idx
    ON partner_3 USING gin (public.kavro_nev_kulcsok(nev)) WITH (fastupdate = off);
CREATE INDEX IF NOT EXISTS partner_4_nev_kulcs_idx
    ON partner_4 USING gin (public.kavro_nev_kulcsok(nev)) WITH (fastupdate = off);
-- The typo-tolerant word keys of the billing names.
CREATE INDEX IF NOT EXISTS partner_3_nev_szo_idx
    ON partner_3 USING gin (public.kavro_nev_szavak(nev)) WITH (fastupdate = off);

-- Whether a billing or logistics partner is paired is asked for every
-- candidate: the pair table needs an index on each code (schema/indexes.sql
-- makes them too; made here only when no index starts with the column).
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
                    WHERE i.indrelid = 'partner_kodok'::regclass AND a.attname = 'partner_kod_3') THEN
        CREATE INDEX partner_kodok_kod_3_idx ON partner_kodok (partner_kod_3);
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
                    WHERE i.indrelid = 'partner_kodok'::regclass AND a.attname = 'partner_kod_4') THEN
        CREATE INDEX partner_kodok_kod_4_idx ON partner_kodok (partner_kod_4);
    END IF;
END
$$;

ANALYZE partner_3;
ANALYZE partner_4;

CALL pg_temp.kavro_jogot_ad(
    fuggvenyek => ARRAY['public.kavro_nev_alap(text)', 'public.kavro_nev_jelolt(text)',
                        'public.kavro_jelolt_mag(text)', 'public.kavro_jelolt_forma(text)',
                        'public.kavro_nev_mag(text)', 'public.kavro_nev_forma(text)',
                        'public.kavro_jelolt_kulcsok(text)', 'public.kavro_nev_kulcsok(text)',
                        'public.kavro_javaslatok(integer, integer, integer, name, name)',
                        'public.kavro_pontozas(integer, integer[], name, name)',
                        'public.kavro_nev_pont(text, text, text, text)', 'public.kavro_adoszam8(text)',
                        'public.kavro_javaslat_verzio()', 'public.kavro_teljes_par(integer, integer)',
                        'public.kavro_kiirt_forma(text)', 'public.kavro_szakszo(text)', 'public.kavro_szakszavak()',
                        'public.kavro_mag_kifejtve(text, text)', 'public.kavro_mag_pont(text, text)',
                        'public.kavro_mag_szopont(text, text)', 'public.kavro_nev_szopont(text, text, text, text)',
                        'public.kavro_forma_szorzo(text, text)', 'public.kavro_sorrend(text, text)',
                        'public.kavro_elteres(text, text)', 'public.kavro_szakszo_teljes()',
                        'public.kavro_szo_pont(text, text)', 'public.kavro_osszeirt_pont(text, text, text)',
                        'public.kavro_jelolt_szavak(text)', 'public.kavro_nev_szavak(text)',
                        'public.kavro_szo_kerdes(text, integer)', 'public.kavro_durva(text)',
                        'public.kavro_durva_szak(text)', 'public.kavro_d_kulcsok(text)',
                        'public.kavro_osszeirt_csoport(text[], integer)',
                        'public.kavro_szo_csoport(text[], integer, boolean)', 'public.kavro_kerdes_szavai(text)',
                        'public.kavro_szo_csoportok(text[], boolean)',
                        'public.kavro_csoportok_kerdes(text[], integer, integer)',
                        'public.kavro_durva_vagas(tsquery[], integer, text, text, integer, double precision)',
                        'public.kavro_durva_legjobbak(integer[], text[], text, text, integer, double precision, boolean)']::regprocedure[]);
