-- "Nincs párja": the decision that a logistics partner has no billing
-- counterpart, and the merge's progress counts. Needs suggest.sql (its rule of
-- a complete pair) and journal.sql (every decision is journaled); queue.sql
-- and band.sql need this one. Run as the database owner:
--   psql -d Kavrosoftix_egyesit_Data -f decision.sql
-- Idempotent: a second run replaces the functions, keeps the decisions and
-- counts the progress afresh.
--
-- A decision is a row of partner_nincs_par and, in the same transaction, the
-- data's own form of "that side has no partner" in partner_kodok: one row
-- (0, placeholder name, partner code, name), the partner's earlier half rows
-- removed. A
-- half row loaded without a decision stays undecided. A complete pair of the
-- partner written by any means (a pairing on any page, an edit of the pair
-- list) ends its decision in the same statement, journaled ('nincs_par_vege').
--
-- The login role writes decisions only through kavro_nincs_par and
-- kavro_nincs_par_visszavon: they take the pairing's lock of the partner
-- (0x4B500004, code), check it is still open, copy the name from partner_4 on
-- the server and write the journal row, so a decision never goes unrecorded.
--
-- The progress counts (kavro_haladas) are kept as the rows change: a
-- statement trigger on partner_4 and partner_kodok and the decision functions
-- add what they changed; nothing counts the big tables on a read. Each
-- session adds to its own row of the counter table (pg_backend_pid() % 64),
-- so two stores at once do not wait for each other there.

\set ON_ERROR_STOP on
\ir guard.sql
SET client_min_messages = warning;

DO $$
BEGIN
    IF to_regprocedure('public.kavro_teljes_par(integer, integer)') IS NULL THEN
        RAISE EXCEPTION 'decision.sql: run suggest.sql first (it defines kavro_teljes_par)';
    END IF;
    IF to_regclass('public.partner_kodok_naplo') IS NULL THEN
        RAISE EXCEPTION 'decision.sql: run journal.sql first (every decision is journaled)';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_constraint
                    WHERE conrelid = 'public.partner_kodok_naplo'::regclass
                      AND conname = 'partner_kodok_naplo_muvelet_check'
                      AND pg_get_constraintdef(oid) LIKE '%nincs_par_vege%') THEN
        RAISE EXCEPTION 'decision.sql: run this version''s journal.sql first (the decisions'' action words)';
    END IF;
END
$$;

-- One row per logistics partner decided to have no billing counterpart.
CREATE TABLE IF NOT EXISTS public.partner_nincs_par (
    partner_kod_4         integer     PRIMARY KEY,
    nev_4                 text        NOT NULL,          -- its name as partner_4 held it then
    ido                   timestamptz NOT NULL DEFAULT clock_timestamp(),
    adatbazis_felhasznalo text        NOT NULL DEFAULT session_user,
    gep                   text,                          -- the operator's host name
    felhasznalo           text,                          -- and operating-system user
    -- The transaction that made the decision: what its undo goes by. A
    -- decision brought back by the undo of a pairing keeps it.
    irta                  xid8        NOT NULL DEFAULT pg_current_xact_id()
);

-- The progress: logistics partners (code not 0), of them with a complete
-- pair, of them decided to have no counterpart; the sum of the rows.
CREATE TABLE IF NOT EXISTS public.kavro_haladas (
    resz       smallint PRIMARY KEY CHECK (resz BETWEEN 0 AND 63),
    osszes     bigint   NOT NULL DEFAULT 0,
    parositott bigint   NOT NULL DEFAULT 0,
    nincs_par  bigint   NOT NULL DEFAULT 0
);
INSERT INTO public.kavro_haladas (resz) SELECT generate_series(0, 63) ON CONFLICT DO NOTHING;

-- How many complete pair rows name each logistics partner (the table allows
-- duplicates): a partner counts as paired while its number is above 0.
CREATE TABLE IF NOT EXISTS public.kavro_par_db (
    partner_kod_4 integer PRIMARY KEY,
    db            integer NOT NULL
);

-- Decisions per day and operator (pairings and "no counterpart" decisions,
-- less the undos), from the journal as it is written. The day is Budapest's.
CREATE TABLE IF NOT EXISTS public.kavro_napi_dontes (
    nap         date   NOT NULL,
    gep         text   NOT NULL,
    felhasznalo text   NOT NULL,
    db          bigint NOT NULL,
    PRIMARY KEY (nap, gep, felhasznalo)
);
-- The owner's status report reads the journal by time.
CREATE INDEX IF NOT EXISTS partner_kodok_naplo_ido_idx ON public.partner_kodok_naplo (ido);

CREATE OR REPLACE FUNCTION public.kavro_dontes_verzio() RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 1;

CREATE OR REPLACE FUNCTION public.kavro_nap(t timestamptz) RETURNS date
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN (t AT TIME ZONE 'Europe/Budapest')::date;

-- What a journal row counts among the day's decisions.
CREATE OR REPLACE FUNCTION public.kavro_dontes_suly(muvelet text) RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN CASE WHEN muvelet IN ('parositas', 'javaslat', 'biztos', 'nincs_par', 'biztos_nincs_par') THEN 1
            WHEN muvelet = 'visszavonas' THEN -1
            ELSE 0 END;

CREATE OR REPLACE FUNCTION public.kavro_haladas_valtozik(p_osszes bigint, p_parositott bigint, p_nincs bigint)
    RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF p_osszes <> 0 OR p_parositott <> 0 OR p_nincs <> 0 THEN
        UPDATE public.kavro_haladas
           SET osszes = osszes + p_osszes, parositott = parositott + p_parositott, nincs_par = nincs_par + p_nincs
         WHERE resz = pg_backend_pid() % 64;
    END IF;
END
$$;

-- Counts everything afresh. The counter table's lock keeps every other
-- change of the counts out until this transaction ends; a store whose rows
-- are not yet committed adds its own change after it.
CREATE OR REPLACE FUNCTION public.kavro_haladas_ujraszamol() RETURNS void
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    LOCK TABLE public.kavro_haladas IN EXCLUSIVE MODE;
    DELETE FROM public.kavro_par_db;
    INSERT INTO public.kavro_par_db (partner_kod_4, db)
         SELECT k.partner_kod_4, count(*)
           FROM public.partner_kodok k
          WHERE public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4)
          GROUP BY k.partner_kod_4;
    -- A decision whose partner got a complete pair while no trigger was there.
    WITH vege AS (
        DELETE FROM public.partner_nincs_par d
         WHERE EXISTS (SELECT 1 FROM public.kavro_par_db c WHERE c.partner_kod_4 = d.partner_kod_4)
        RETURNING d.partner_kod_4, d.nev_4)
    INSERT INTO public.partner_kodok_naplo (muvelet, partner_kod_4, nev_4)
         SELECT 'nincs_par_vege', v.partner_kod_4, v.nev_4 FROM vege v;
    -- The days' decisions, from the journal as it is (also the rows written
    -- before this script first ran).
    DELETE FROM public.kavro_napi_dontes;
    INSERT INTO public.kavro_napi_dontes (nap, gep, felhasznalo, db)
         SELECT public.kavro_nap(n.ido), coalesce(n.gep, ''), coalesce(n.felhasznalo, ''),
                sum(public.kavro_dontes_suly(n.muvelet))
           FROM public.partner_kodok_naplo n
          GROUP BY 1, 2, 3
         HAVING sum(public.kavro_dontes_suly(n.muvelet)) <> 0;
    UPDATE public.kavro_haladas SET osszes = 0, parositott = 0, nincs_par = 0;
    UPDATE public.kavro_haladas
       SET osszes = (SELECT count(*) FROM public.partner_4 p WHERE p.kod <> 0),
           parositott = (SELECT count(*) FROM public.partner_4 p JOIN public.kavro_par_db c ON c.partner_kod_4 = p.kod
                          WHERE p.kod <> 0),
           nincs_par = (SELECT count(*) FROM public.partner_4 p JOIN public.partner_nincs_par d
                                          ON d.partner_kod_4 = p.kod
                         WHERE p.kod <> 0)
     WHERE resz = 0;
END
$$;

-- The complete pair rows of each logistics partner changed by p_d (same
-- order as p_kodok): its count kept, the paired count changed where a
-- partner became paired or unpaired, and the decision of a partner that
-- became paired ended and journaled.
CREATE OR REPLACE FUNCTION public.kavro_par_db_valtozik(p_kodok integer[], p_d integer[]) RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    lett integer[];   -- became paired
    szunt integer[];  -- no longer paired
    d_par bigint;
    d_nincs bigint;
BEGIN
    IF coalesce(cardinality(p_kodok), 0) = 0 THEN
        RETURN;
    END IF;
    -- In code order: two statements lock the partners' rows in one order.
    WITH v AS (
        SELECT u.kod, sum(u.d)::integer AS d FROM unnest(p_kodok, p_d) AS u(kod, d)
         GROUP BY u.kod HAVING sum(u.d) <> 0),
    w AS (
        INSERT INTO public.kavro_par_db AS t (partner_kod_4, db)
             SELECT v.kod, v.d FROM v ORDER BY v.kod
        ON CONFLICT (partner_kod_4) DO UPDATE SET db = t.db + excluded.db
        RETURNING t.partner_kod_4 AS kod, t.db AS uj)
    SELECT coalesce(array_agg(w.kod) FILTER (WHERE w.uj > 0 AND w.uj - v.d <= 0), '{}'),
           coalesce(array_agg(w.kod) FILTER (WHERE w.uj <= 0 AND w.uj - v.d > 0), '{}')
      INTO lett, szunt
      FROM w JOIN v ON v.kod = w.kod;
    IF cardinality(lett) = 0 AND cardinality(szunt) = 0 THEN
        RETURN;
    END IF;
    SELECT count(*) FILTER (WHERE p.kod = ANY (lett)) - count(*) FILTER (WHERE p.kod = ANY (szunt))
      INTO d_par
      FROM public.partner_4 p WHERE p.kod = ANY (lett || szunt) AND p.kod <> 0;
    WITH vege AS (
        DELETE FROM public.partner_nincs_par d WHERE d.partner_kod_4 = ANY (lett)
        RETURNING d.partner_kod_4, d.nev_4),
    naplo AS (
        INSERT INTO public.partner_kodok_naplo (muvelet, partner_kod_3, nev_3, partner_kod_4, nev_4)
             SELECT 'nincs_par_vege', k.partner_kod_3, k.nev_3, v.partner_kod_4, v.nev_4
               FROM vege v
               LEFT JOIN LATERAL (SELECT k.partner_kod_3, k.nev_3 FROM public.partner_kodok k
                                   WHERE k.partner_kod_4 = v.partner_kod_4
                                     AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4)
                                   LIMIT 1) k ON true
        RETURNING 1)
    SELECT count(*) INTO d_nincs FROM vege v JOIN public.partner_4 p ON p.kod = v.partner_kod_4 WHERE p.kod <> 0;
    PERFORM public.kavro_haladas_valtozik(0, d_par, -d_nincs);
END
$$;

-- The triggers of partner_kodok: one a statement, from its transition
-- tables. The counter table's lock first: a recount waits for this
-- transaction, or this statement for the recount.
CREATE OR REPLACE FUNCTION public.kavro_parok_valtozott() RETURNS trigger
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    kodok integer[];
    d integer[];
BEGIN
    LOCK TABLE public.kavro_haladas IN ROW EXCLUSIVE MODE;
    IF TG_OP = 'TRUNCATE' THEN
        PERFORM public.kavro_haladas_ujraszamol();
        RETURN NULL;
    END IF;
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(n.partner_kod_4), array_agg(1) INTO kodok, d
          FROM kavro_uj n WHERE public.kavro_teljes_par(n.partner_kod_3, n.partner_kod_4);
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(o.partner_kod_4), array_agg(-1) INTO kodok, d
          FROM kavro_regi o WHERE public.kavro_teljes_par(o.partner_kod_3, o.partner_kod_4);
    ELSE
        SELECT array_agg(s.kod), array_agg(s.d) INTO kodok, d
          FROM (SELECT n.partner_kod_4 AS kod, 1 AS d FROM kavro_uj n
                 WHERE public.kavro_teljes_par(n.partner_kod_3, n.partner_kod_4)
                UNION ALL
                SELECT o.partner_kod_4, -1 FROM kavro_regi o
                 WHERE public.kavro_teljes_par(o.partner_kod_3, o.partner_kod_4)) s;
    END IF;
    PERFORM public.kavro_par_db_valtozik(kodok, d);
    RETURN NULL;
END
$$;

-- The same for partner_4: partners that came or went, or changed code.
CREATE OR REPLACE FUNCTION public.kavro_partner4_valtozott() RETURNS trigger
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    kodok integer[];
    d integer[];
    o bigint;
    p bigint;
    n bigint;
BEGIN
    LOCK TABLE public.kavro_haladas IN ROW EXCLUSIVE MODE;
    IF TG_OP = 'TRUNCATE' THEN
        PERFORM public.kavro_haladas_ujraszamol();
        RETURN NULL;
    END IF;
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(x.kod), array_agg(1) INTO kodok, d FROM kavro_uj x WHERE x.kod <> 0;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(x.kod), array_agg(-1) INTO kodok, d FROM kavro_regi x WHERE x.kod <> 0;
    ELSE
        SELECT array_agg(s.kod), array_agg(s.d) INTO kodok, d
          FROM (SELECT x.kod, 1 AS d FROM kavro_uj x WHERE x.kod <> 0
                UNION ALL
                SELECT x.kod, -1 FROM kavro_regi x WHERE x.kod <> 0) s;
    END IF;
    SELECT coalesce(sum(u.d), 0),
           coalesce(sum(u.d) FILTER (WHERE EXISTS (SELECT 1 FROM public.kavro_par_db c
                                                    WHERE c.partner_kod_4 = u.kod AND c.db > 0)), 0),
           coalesce(sum(u.d) FILTER (WHERE EXISTS (SELECT 1 FROM public.partner_nincs_par x
                                                    WHERE x.partner_kod_4 = u.kod)), 0)
      INTO o, p, n
      FROM unnest(kodok, d) AS u(kod, d);
    PERFORM public.kavro_haladas_valtozik(o, p, n);
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS kavro_parok_uj ON public.partner_kodok;
DROP TRIGGER IF EXISTS kavro_parok_torolt ON public.partner_kodok;
DROP TRIGGER IF EXISTS kavro_parok_modosult ON public.partner_kodok;
DROP TRIGGER IF EXISTS kavro_parok_uritve ON public.partner_kodok;
CREATE TRIGGER kavro_parok_uj AFTER INSERT ON public.partner_kodok REFERENCING NEW TABLE AS kavro_uj
    FOR EACH STATEMENT EXECUTE FUNCTION public.kavro_parok_valtozott();
CREATE TRIGGER kavro_parok_torolt AFTER DELETE ON public.partner_kodok REFERENCING OLD TABLE AS kavro_regi
    FOR EACH STATEMENT EXECUTE FUNCTION public.kavro_parok_valtozott();
CREATE TRIGGER kavro_parok_modosult AFTER UPDATE ON public.partner_kodok
    REFERENCING OLD TABLE AS kavro_regi NEW TABLE AS kavro_uj
    FOR EACH STATEMENT EXECUTE FUNCTION public.kavro_parok_valtozott();
CREATE TRIGGER kavro_parok_uritve AFTER TRUNCATE ON public.partner_kodok
    FOR EACH STATEMENT EXECUTE FUNCTION public.kavro_parok_valtozott();

DROP TRIGGER IF EXISTS kavro_partner4_uj ON public.partner_4;
DROP TRIGGER IF EXISTS kavro_partner4_torolt ON public.partner_4;
DROP TRIGGER IF EXISTS kavro_partner4_modosult ON public.partner_4;
DROP TRIGGER IF EXISTS kavro_partner4_uritve ON public.partner_4;
CREATE TRIGGER kavro_partner4_uj AFTER INSERT ON public.partner_4 REFERENCING NEW TABLE AS kavro_uj
    FOR EACH STATEMENT EXECUTE FUNCTION public.kavro_partner4_valtozott();
CREATE TRIGGER kavro_partner4_torolt AFTER DELETE ON public.partner_4 REFERENCING OLD TABLE AS kavro_regi
    FOR EACH STATEMENT EXECUTE FUNCTION public.kavro_partner4_valtozott();
CREATE TRIGGER kavro_partner4_modosult AFTER UPDATE ON public.partner_4
    REFERENCING OLD TABLE AS kavro_regi NEW TABLE AS kavro_uj
    FOR EACH STATEMENT EXECUTE FUNCTION public.kavro_partner4_valtozott();
CREATE TRIGGER kavro_partner4_uritve AFTER TRUNCATE ON public.partner_4
    FOR EACH STATEMENT EXECUTE FUNCTION public.kavro_partner4_valtozott();

-- The day's decisions per operator, as the journal rows come.
CREATE OR REPLACE FUNCTION public.kavro_naplo_irva() RETURNS trigger
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    INSERT INTO public.kavro_napi_dontes AS t (nap, gep, felhasznalo, db)
         SELECT public.kavro_nap(n.ido), coalesce(n.gep, ''), coalesce(n.felhasznalo, ''),
                sum(public.kavro_dontes_suly(n.muvelet))
           FROM kavro_uj n
          GROUP BY 1, 2, 3
         HAVING sum(public.kavro_dontes_suly(n.muvelet)) <> 0
          ORDER BY 1, 2, 3
    ON CONFLICT (nap, gep, felhasznalo) DO UPDATE SET db = t.db + excluded.db;
    RETURN NULL;
END
$$;
DROP TRIGGER IF EXISTS kavro_naplo_uj ON public.partner_kodok_naplo;
CREATE TRIGGER kavro_naplo_uj AFTER INSERT ON public.partner_kodok_naplo REFERENCING NEW TABLE AS kavro_uj
    FOR EACH STATEMENT EXECUTE FUNCTION public.kavro_naplo_irva();

-- Records that the logistics partner p_kod has no billing counterpart, in
-- the caller's transaction, which should be READ COMMITTED (the program's
-- is): under the partner's lock, while it has neither a complete pair nor a
-- decision (else raises, SQLSTATE KV001, and nothing is written). Its rows
-- in partner_kodok (half rows only, by then) are replaced by (0, the name of
-- partner_3's placeholder row 0, code, name); the name is partner_4's.
-- p_muvelet 'nincs_par' (the suggestions page) or 'biztos_nincs_par' (a page
-- of the sure band) does all that; 'nincs_par_vissza' only brings back the
-- decision of a partner whose pairing an undo took back (its rows restored by
-- the undo; p_irta is the decision's own transaction). Journaled with the
-- replaced rows; queue.sql's trigger gives the lease back as the transaction
-- commits and names its holder there. Returns how many rows of partner_kodok
-- it removed.
CREATE OR REPLACE FUNCTION public.kavro_nincs_par(p_kod integer, p_muvelet text, p_gep text, p_felhasznalo text,
                                                 p_irta xid8 DEFAULT NULL)
    RETURNS integer
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    l_nev text;
    l_csere jsonb := '[]';
    l_db integer := 0;
BEGIN
    IF p_muvelet IS NULL OR p_muvelet NOT IN ('nincs_par', 'biztos_nincs_par', 'nincs_par_vissza') THEN
        RAISE EXCEPTION 'kavro_nincs_par: unknown action %', p_muvelet;
    END IF;
    PERFORM pg_advisory_xact_lock(1263534084, p_kod);
    -- A new statement: it sees what the lock's last holder committed.
    SELECT p4.nev INTO l_nev FROM public.partner_4 p4 WHERE p4.kod = p_kod AND p4.kod <> 0;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'kavro_nincs_par: no logistics partner %', p_kod USING ERRCODE = 'KV001';
    END IF;
    IF EXISTS (SELECT 1 FROM public.partner_kodok k
                WHERE k.partner_kod_4 = p_kod AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4)) THEN
        RAISE EXCEPTION 'kavro_nincs_par: partner % has a pair', p_kod USING ERRCODE = 'KV001';
    END IF;
    IF EXISTS (SELECT 1 FROM public.partner_nincs_par d WHERE d.partner_kod_4 = p_kod) THEN
        RAISE EXCEPTION 'kavro_nincs_par: partner % is decided already', p_kod USING ERRCODE = 'KV001';
    END IF;
    IF p_muvelet = 'nincs_par_vissza' THEN
        IF NOT EXISTS (SELECT 1 FROM public.partner_kodok k WHERE k.partner_kod_4 = p_kod AND k.partner_kod_3 = 0) THEN
            RAISE EXCEPTION 'kavro_nincs_par: partner % has no (0, code) row to keep', p_kod USING ERRCODE = 'KV001';
        END IF;
    ELSE
        WITH gone AS (DELETE FROM public.partner_kodok k WHERE k.partner_kod_4 = p_kod
                      RETURNING k.partner_kod_3, k.nev_3, k.partner_kod_4, k.nev_4)
        SELECT coalesce(jsonb_agg(to_jsonb(g)), '[]'), count(*) INTO l_csere, l_db FROM gone g;
        -- The billing side's name for "no partner" is that of its placeholder row, code 0.
        INSERT INTO public.partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4)
             VALUES (0, (SELECT p3.nev FROM public.partner_3 p3 WHERE p3.kod = 0), p_kod, l_nev);
    END IF;
    INSERT INTO public.partner_nincs_par (partner_kod_4, nev_4, gep, felhasznalo, irta)
         VALUES (p_kod, l_nev, p_gep, p_felhasznalo,
                 CASE WHEN p_muvelet = 'nincs_par_vissza' THEN coalesce(p_irta, pg_current_xact_id())
                      ELSE pg_current_xact_id() END);
    INSERT INTO public.partner_kodok_naplo (gep, felhasznalo, muvelet, partner_kod_3, partner_kod_4, nev_4, csere)
         VALUES (p_gep, p_felhasznalo, p_muvelet, 0, p_kod, l_nev, l_csere);
    PERFORM public.kavro_haladas_valtozik(0, 0, 1);
    RETURN l_db;
END
$$;

-- Takes the decision of p_kod that transaction p_irta made back: the
-- decision row goes and is journaled ('visszavonas', with p_csere, the rows
-- the caller restores in the same transaction). Returns false, and writes
-- nothing, when there is no such decision any more. The caller removes the
-- decision's (0, code) row.
CREATE OR REPLACE FUNCTION public.kavro_nincs_par_visszavon(p_kod integer, p_irta xid8, p_gep text,
                                                           p_felhasznalo text, p_csere jsonb)
    RETURNS boolean
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    l_nev text;
BEGIN
    PERFORM pg_advisory_xact_lock(1263534084, p_kod);
    DELETE FROM public.partner_nincs_par d WHERE d.partner_kod_4 = p_kod AND d.irta = p_irta
    RETURNING d.nev_4 INTO l_nev;
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    INSERT INTO public.partner_kodok_naplo (gep, felhasznalo, muvelet, partner_kod_3, partner_kod_4, nev_4, csere)
         VALUES (p_gep, p_felhasznalo, 'visszavonas', 0, p_kod, l_nev, p_csere);
    IF EXISTS (SELECT 1 FROM public.partner_4 p4 WHERE p4.kod = p_kod AND p4.kod <> 0) THEN
        PERFORM public.kavro_haladas_valtozik(0, 0, -1);
    END IF;
    RETURN true;
END
$$;

-- The progress of the partner merge: logistics partners, of them paired, of
-- them without a counterpart, those left, and the decisions of today by the
-- operator (host and user as the journal records them) and by everyone.
CREATE OR REPLACE FUNCTION public.kavro_haladas(p_gep text, p_felhasznalo text)
    RETURNS TABLE (osszes bigint, parositott bigint, nincs_par bigint, maradt bigint, ma_ez bigint, ma_mind bigint)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
SELECT h.o, h.p, h.n, h.o - h.p - h.n,
       (SELECT coalesce(sum(t.db), 0)::bigint FROM public.kavro_napi_dontes t
         WHERE t.nap = public.kavro_nap(now()) AND t.gep = coalesce(p_gep, '')
           AND t.felhasznalo = coalesce(p_felhasznalo, '')),
       (SELECT coalesce(sum(t.db), 0)::bigint FROM public.kavro_napi_dontes t WHERE t.nap = public.kavro_nap(now()))
  FROM (SELECT sum(c.osszes)::bigint AS o, sum(c.parositott)::bigint AS p, sum(c.nincs_par)::bigint AS n
          FROM public.kavro_haladas c) h
$$;

-- The role writes decisions and counts only through the functions above.
REVOKE ALL ON public.partner_nincs_par, public.kavro_haladas, public.kavro_par_db, public.kavro_napi_dontes
    FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION public.kavro_haladas_valtozik(bigint, bigint, bigint),
                          public.kavro_haladas_ujraszamol(), public.kavro_par_db_valtozik(integer[], integer[]),
                          public.kavro_parok_valtozott(), public.kavro_partner4_valtozott(),
                          public.kavro_naplo_irva(),
                          public.kavro_nincs_par(integer, text, text, text, xid8),
                          public.kavro_nincs_par_visszavon(integer, xid8, text, text, jsonb),
                          public.kavro_haladas(text, text)
   FROM PUBLIC;
CALL pg_temp.kavro_jogot_ad(
    tablak => ARRAY['public.partner_nincs_par']::regclass[],
    fuggvenyek => ARRAY['public.kavro_nincs_par(integer, text, text, text, xid8)',
                        'public.kavro_nincs_par_visszavon(integer, xid8, text, text, jsonb)',
                        'public.kavro_haladas(text, text)', 'public.kavro_dontes_verzio()']::regprocedure[]);

SELECT FROM public.kavro_haladas_ujraszamol();
