-- Included first by every set-up script: it refuses to run where the schema
-- it creates objects in (public, and the session's current schema) lets a
-- role other than the schema's owner create objects. There a login role could
-- plant a function or an operator for the owner's objects to call in place of
-- the system's own, and run it with the owner's rights.

DO $$
DECLARE
    who text;
BEGIN
    SELECT string_agg(DISTINCT format('%s (%s séma)',
                                      CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END,
                                      n.nspname), ', ')
      INTO who
      FROM pg_catalog.pg_namespace n,
           pg_catalog.aclexplode(coalesce(n.nspacl, pg_catalog.acldefault('n', n.nspowner))) a
     WHERE n.nspname IN ('public', pg_catalog.current_schema())
       AND a.privilege_type = 'CREATE' AND a.grantee <> n.nspowner;
    IF who IS NOT NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege', MESSAGE = pg_catalog.format(
            'A beállító parancsfájl nem futott le: abban a sémában, amelybe objektumokat hoz létre, a tulajdonosán '
            'kívül más is hozhat létre objektumot: %s. Így egy bejelentkező szerepkör saját függvényt vagy '
            'operátort csempészhetne a parancsfájl függvényei közé. Vonja vissza ezt a jogot (például: REVOKE CREATE '
            'ON SCHEMA public FROM PUBLIC, és a felsorolt szerepköröktől is), majd futtassa újra a parancsfájlt.',
            who);
    END IF;
END
$$;

-- The rights of the program's login role, Kavrosoftix_egyesit_User, on what
-- a script has just made, called at the script's end. Without the role
-- nothing is granted, so the script also loads on a server where the role is
-- managed elsewhere, and it warns unless told not to (mire ends the warning:
-- what the rights were for). The objects come as regclass and regprocedure
-- values, resolved where the script names them; the statements are made of
-- the catalogue's names and a closed list of privilege words. Temporary: it
-- lasts as long as the script's session and leaves nothing in the database,
-- whoever ran the scripts before.
CREATE OR REPLACE PROCEDURE pg_temp.kavro_jogot_ad(
    tablak          regclass[]     DEFAULT '{}',        -- tables and views: jogok
    jogok           text[]         DEFAULT '{SELECT}',
    beiras_oszlopok name[]         DEFAULT '{}',        -- INSERT of only these columns, on tablak
    sorozatok       regclass[]     DEFAULT '{}',        -- USAGE
    fuggvenyek      regprocedure[] DEFAULT '{}',        -- EXECUTE
    elobb_vissza    boolean        DEFAULT false,       -- REVOKE ALL on tablak first (an earlier version's rights)
    mire            text           DEFAULT NULL,
    szol            boolean        DEFAULT true)
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    szerep CONSTANT text := 'Kavrosoftix_egyesit_User';
    tabla_nevek text;
    sorozat_nevek text;
    fuggveny_nevek text;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE r.rolname = szerep) THEN
        IF szol THEN
            RAISE WARNING '%', pg_catalog.concat_ws(' ', pg_catalog.format(
                'role "%s" does not exist, no privileges granted', szerep), mire);
        END IF;
        RETURN;
    END IF;
    IF coalesce(pg_catalog.cardinality(jogok), 0) = 0 OR EXISTS (
           SELECT 1 FROM pg_catalog.unnest(jogok) j
            WHERE j IS NULL OR j NOT IN ('SELECT', 'INSERT', 'UPDATE', 'DELETE', 'TRUNCATE', 'REFERENCES', 'TRIGGER')) THEN
        RAISE EXCEPTION 'kavro_jogot_ad: % is not a list of table privileges', jogok;
    END IF;
    IF EXISTS (SELECT 1 FROM pg_catalog.unnest(tablak) t JOIN pg_catalog.pg_class c ON c.oid = t
                WHERE c.relkind NOT IN ('r', 'p', 'v', 'm', 'f'))
       OR EXISTS (SELECT 1 FROM pg_catalog.unnest(sorozatok) s JOIN pg_catalog.pg_class c ON c.oid = s
                   WHERE c.relkind <> 'S') THEN
        RAISE EXCEPTION 'kavro_jogot_ad: the tables % or the sequences % are of another kind', tablak, sorozatok;
    END IF;

    SELECT pg_catalog.string_agg(pg_catalog.format('%I.%I', n.nspname, c.relname), ', ' ORDER BY o.i)
      INTO tabla_nevek
      FROM pg_catalog.unnest(tablak) WITH ORDINALITY o (t, i)
      JOIN pg_catalog.pg_class c ON c.oid = o.t
      JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace;
    SELECT pg_catalog.string_agg(pg_catalog.format('%I.%I', n.nspname, c.relname), ', ' ORDER BY o.i)
      INTO sorozat_nevek
      FROM pg_catalog.unnest(sorozatok) WITH ORDINALITY o (s, i)
      JOIN pg_catalog.pg_class c ON c.oid = o.s
      JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace;
    -- A signature as the catalogue writes it, schema and all (the search
    -- path here holds only pg_catalog).
    SELECT pg_catalog.string_agg(f::text, ', ' ORDER BY o.i) INTO fuggveny_nevek
      FROM pg_catalog.unnest(fuggvenyek) WITH ORDINALITY o (f, i);

    IF elobb_vissza AND tabla_nevek IS NOT NULL THEN
        EXECUTE pg_catalog.format('REVOKE ALL ON TABLE %s FROM %I', tabla_nevek, szerep);
    END IF;
    IF tabla_nevek IS NOT NULL THEN
        EXECUTE pg_catalog.format('GRANT %s ON TABLE %s TO %I', pg_catalog.array_to_string(jogok, ', '),
                                  tabla_nevek, szerep);
    END IF;
    IF tabla_nevek IS NOT NULL AND pg_catalog.cardinality(beiras_oszlopok) > 0 THEN
        EXECUTE pg_catalog.format('GRANT INSERT (%s) ON TABLE %s TO %I',
                                  (SELECT pg_catalog.string_agg(pg_catalog.format('%I', o.nev), ', ' ORDER BY o.i)
                                     FROM pg_catalog.unnest(beiras_oszlopok) WITH ORDINALITY o (nev, i)),
                                  tabla_nevek, szerep);
    END IF;
    IF sorozat_nevek IS NOT NULL THEN
        EXECUTE pg_catalog.format('GRANT USAGE ON SEQUENCE %s TO %I', sorozat_nevek, szerep);
    END IF;
    IF fuggveny_nevek IS NOT NULL THEN
        EXECUTE pg_catalog.format('GRANT EXECUTE ON ROUTINE %s TO %I', fuggveny_nevek, szerep);
    END IF;
END
$$;
