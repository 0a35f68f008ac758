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
