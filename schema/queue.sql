-- The work queue of the suggestions page: while a window shows a logistics
-- partner (and the next one or two it has read ahead), it holds a lease on
-- them, and no other window is offered them. A partner leaves the queue when
-- it has a complete pair or a "no counterpart" decision. Run as the database
-- owner, after suggest.sql (the queue uses its rule of a complete pair) and
-- decision.sql (the decisions):
--   psql -d Kavrosoftix_egyesit_Data -f queue.sql
-- Idempotent: a second run replaces the functions and keeps the leases.
--
-- A lease lasts three minutes (kavro_foglalas_ideje()); a window renews its
-- leases every minute while it shows them and gives them back on skip, undo
-- and close. A store gives its lease back through the trigger on
-- partner_kodok, in the storing transaction, whoever stores. A window that crashed or lost its network leaves leases that
-- simply run out: the next claim takes them over, nothing needs cleaning.
--
-- Every call is one short statement; nothing is held while the operator
-- thinks, and nothing lives in the session (no session locks, temporary tables
-- or named statements), so the calls also work through a pooler in
-- transaction mode. The program runs each call in a transaction it starts
-- with READ COMMITTED, whatever default_transaction_isolation says: every
-- statement below then sees what other windows committed before it (under
-- REPEATABLE READ a claim could not see a lease or a pair committed after its
-- first statement).
--
-- Who may write a lease row: only these functions, and each of them first
-- takes the transaction lock (0x4B500005, partner code) of the row. A claim
-- only tries that lock and passes the partner by when another transaction has
-- it, so a claim never waits for another window; renewing, releasing and a
-- store wait for it, at most for one claim statement. (The pairing's own locks
-- are 0x4B500000 + side 3 and 4, in the same order.)

\set ON_ERROR_STOP on
\ir guard.sql
SET client_min_messages = warning;

DO $$
BEGIN
    IF to_regprocedure('public.kavro_teljes_par(integer, integer)') IS NULL THEN
        RAISE EXCEPTION 'queue.sql: run suggest.sql first (it defines kavro_teljes_par)';
    END IF;
    IF to_regclass('public.partner_nincs_par') IS NULL THEN
        RAISE EXCEPTION 'queue.sql: run decision.sql first (the "no counterpart" decisions)';
    END IF;
END
$$;

CREATE TABLE IF NOT EXISTS public.partner_foglalas (
    partner_kod_4 integer     PRIMARY KEY,      -- the logistics partner held
    munkamenet    text        NOT NULL,         -- the holder's random token (one per window's queue)
    gep           text,                         -- the holder's host name
    felhasznalo   text,                         -- its operating-system user
    folyamat      integer,                      -- its process id
    foglalva      timestamptz NOT NULL,         -- when this holder took it
    lejar         timestamptz NOT NULL          -- when it runs out unless renewed
);
CREATE INDEX IF NOT EXISTS partner_foglalas_munkamenet_idx ON public.partner_foglalas (munkamenet);
-- The queue walks the logistics partners in the order the suggestions page
-- lists them (by name in the database's collation, then by code) from any
-- position; without this index every claim would sort the whole table.
CREATE INDEX IF NOT EXISTS partner_4_nev_kod_idx ON public.partner_4 (nev, kod);

CREATE OR REPLACE FUNCTION public.kavro_foglalas_ideje() RETURNS interval
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN interval '3 minutes';

CREATE OR REPLACE FUNCTION public.kavro_munka_verzio() RETURNS integer
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN 3;

-- Takes the lease on the logistics partner p_kod for the holder, unless another
-- transaction is on it right now (its transaction lock is only tried), the
-- partner has a complete pair or a decision by now, or another holder's lease on it is
-- still live. Returns whether the holder has it. Only the claims below (and
-- band.sql's) call it, inside their own transaction.
CREATE OR REPLACE FUNCTION public.kavro_foglalas_vesz(p_kod integer, p_munkamenet text, p_gep text,
                                                     p_felhasznalo text, p_folyamat integer) RETURNS boolean
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    x integer;
BEGIN
    IF NOT pg_try_advisory_xact_lock(1263534085, p_kod) THEN
        RETURN false;
    END IF;
    -- A new statement, so it sees every lease and pair committed up to the
    -- lock (READ COMMITTED).
    INSERT INTO public.partner_foglalas AS f
                (partner_kod_4, munkamenet, gep, felhasznalo, folyamat, foglalva, lejar)
         SELECT p_kod, p_munkamenet, p_gep, p_felhasznalo, p_folyamat, statement_timestamp(),
                statement_timestamp() + public.kavro_foglalas_ideje()
          WHERE NOT EXISTS (SELECT 1 FROM public.partner_kodok k
                             WHERE k.partner_kod_4 = p_kod
                               AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
            AND NOT EXISTS (SELECT 1 FROM public.partner_nincs_par d WHERE d.partner_kod_4 = p_kod)
    ON CONFLICT (partner_kod_4) DO UPDATE
            SET munkamenet = excluded.munkamenet, gep = excluded.gep,
                felhasznalo = excluded.felhasznalo, folyamat = excluded.folyamat,
                foglalva = CASE WHEN f.munkamenet = excluded.munkamenet THEN f.foglalva
                                ELSE excluded.foglalva END,
                lejar = excluded.lejar
          WHERE f.munkamenet = excluded.munkamenet OR f.lejar <= statement_timestamp()
      RETURNING f.partner_kod_4 INTO x;
    RETURN x IS NOT NULL;
END
$$;

-- Gives back what the holder held besides p_kaptam (what a claim just got); a
-- row another claim is taking over right now is left to it.
CREATE OR REPLACE FUNCTION public.kavro_foglalas_tobbi_vissza(p_munkamenet text, p_kaptam integer[])
    RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    x integer;
BEGIN
    FOR x IN SELECT f.partner_kod_4 FROM public.partner_foglalas f
              WHERE f.munkamenet = p_munkamenet AND f.partner_kod_4 <> ALL (p_kaptam)
    LOOP
        IF pg_try_advisory_xact_lock(1263534085, x) THEN
            DELETE FROM public.partner_foglalas f WHERE f.partner_kod_4 = x AND f.munkamenet = p_munkamenet;
        END IF;
    END LOOP;
END
$$;

-- Claims up to p_db logistics partners without a complete pair or a decision for the holder
-- p_munkamenet, in queue order (by name, then code; those without a name last): from the partner p_honnan on (itself included;
-- NULL or an unknown code: from the start), then from the start up to it.
-- Passed by: partners another holder has a live lease on, and those in
-- p_kihagyott (the ones this holder skipped), which come only when nothing
-- else is left. The holder's own leases count as free (they are renewed); its
-- other leases are given back. Returns the partners claimed, in queue order
-- from the position.
CREATE OR REPLACE FUNCTION public.kavro_foglal(p_munkamenet text, p_gep text, p_felhasznalo text,
                                              p_folyamat integer, p_honnan integer, p_db integer,
                                              p_kihagyott integer[] DEFAULT '{}')
    RETURNS TABLE (f_kod integer, f_nev text)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
    -- Planned for the position at hand: the range of the name index is only
    -- usable when the planner sees which bounds are set.
    SET plan_cache_mode = force_custom_plan
AS $$
DECLARE
    batch constant integer := 16;
    kaptam integer[] := '{}';
    p_nev text;
    p_kod integer;
    a_nev text;     -- walk after this (name, code); NULL: from the start
    a_kod bigint;
    b_nev text;     -- and before this one; NULL: to the end
    b_kod integer;
    kihagyott boolean;
    nevtelen boolean;   -- walking the rows without a name (after the named ones, by code)
    c record;
    seen integer;
BEGIN
    IF p_munkamenet IS NULL OR length(p_munkamenet) < 16 THEN
        RAISE EXCEPTION 'kavro_foglal: a holder token of at least 16 characters is needed';
    END IF;
    -- A lease is worth less than a wait for the disk: one lost in a server
    -- crash only lets two windows show the same partner, and the store refuses
    -- the second pair.
    PERFORM set_config('synchronous_commit', 'off', true);
    p_db := least(greatest(coalesce(p_db, 1), 1), 100);
    p_kihagyott := coalesce(p_kihagyott, '{}');
    SELECT p4.nev, p4.kod INTO p_nev, p_kod FROM public.partner_4 p4 WHERE p4.kod = p_honnan;

    -- 1: from the position to the end, 2: from the start to the position, each
    -- without the skipped ones; 3 and 4 the same for the skipped ones, only
    -- when 1 and 2 found nothing.
    FOR fazis IN 1 .. 4 LOOP
        EXIT WHEN cardinality(kaptam) >= p_db;
        CONTINUE WHEN fazis IN (2, 4) AND p_kod IS NULL;
        CONTINUE WHEN fazis >= 3 AND (cardinality(kaptam) > 0 OR cardinality(p_kihagyott) = 0);
        kihagyott := fazis >= 3;
        -- The order is the list's: the named rows by (name, code), then those
        -- without a name (NULL sorts last) by code; each part is walked on
        -- its own, so the name index's range stays usable.
        FOREACH nevtelen IN ARRAY ARRAY[false, true] LOOP
            EXIT WHEN cardinality(kaptam) >= p_db;
            a_nev := NULL; a_kod := NULL; b_nev := NULL; b_kod := NULL;
            IF fazis IN (1, 3) THEN
                -- From the position on: a nameless position has the named part before it.
                CONTINUE WHEN p_kod IS NOT NULL AND p_nev IS NULL AND NOT nevtelen;
                IF p_kod IS NOT NULL AND (p_nev IS NULL) = nevtelen THEN
                    a_nev := p_nev; a_kod := p_kod::bigint - 1;
                END IF;
            ELSE
                -- Up to the position: a named position has the nameless part after it.
                CONTINUE WHEN p_nev IS NOT NULL AND nevtelen;
                IF (p_nev IS NULL) = nevtelen THEN
                    b_nev := p_nev; b_kod := p_kod;
                END IF;
            END IF;
            LOOP
                seen := 0;
                FOR c IN
                    SELECT p4.kod, p4.nev::text AS nev
                      FROM public.partner_4 p4
                     WHERE p4.kod <> 0
                       AND ((NOT nevtelen AND p4.nev IS NOT NULL
                             AND (a_nev IS NULL OR (p4.nev, p4.kod) > (a_nev, a_kod))
                             AND (b_nev IS NULL OR (p4.nev, p4.kod) < (b_nev, b_kod)))
                         OR (nevtelen AND p4.nev IS NULL
                             AND (a_kod IS NULL OR p4.kod > a_kod)
                             AND (b_kod IS NULL OR p4.kod < b_kod)))
                       AND (p4.kod = ANY (p_kihagyott)) = kihagyott
                       AND NOT EXISTS (SELECT 1 FROM public.partner_kodok k
                                        WHERE k.partner_kod_4 = p4.kod
                                          AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
                       AND NOT EXISTS (SELECT 1 FROM public.partner_nincs_par d WHERE d.partner_kod_4 = p4.kod)
                       AND NOT EXISTS (SELECT 1 FROM public.partner_foglalas f
                                        WHERE f.partner_kod_4 = p4.kod AND f.munkamenet <> p_munkamenet
                                          AND f.lejar > statement_timestamp())
                     ORDER BY p4.nev, p4.kod
                     LIMIT batch
                LOOP
                    seen := seen + 1;
                    a_nev := c.nev;
                    a_kod := c.kod;
                    -- Another claim, a renewal or a store is on it right now: its
                    -- holder will have it.
                    CONTINUE WHEN c.kod = ANY (kaptam)
                               OR NOT public.kavro_foglalas_vesz(c.kod, p_munkamenet, p_gep, p_felhasznalo, p_folyamat);
                    kaptam := kaptam || c.kod;
                    f_kod := c.kod;
                    f_nev := c.nev;
                    RETURN NEXT;
                    EXIT WHEN cardinality(kaptam) >= p_db;
                END LOOP;
                EXIT WHEN seen < batch OR cardinality(kaptam) >= p_db;
            END LOOP;
        END LOOP;
    END LOOP;

    -- What this holder held before and did not get again goes back to the
    -- queue.
    PERFORM public.kavro_foglalas_tobbi_vissza(p_munkamenet, kaptam);
END
$$;

-- Renews the holder's leases on the partners p_kodok (what the window still
-- shows) and gives back its others: a lease a claim could not give back at
-- once (another transaction had its lock) goes here, never renewed again.
-- Returns the partners it still holds (a lease that ran out and was taken
-- over, or went with a store, is no longer among them).
DROP FUNCTION IF EXISTS public.kavro_foglalas_megujit(text);
CREATE OR REPLACE FUNCTION public.kavro_foglalas_megujit(p_munkamenet text, p_kodok integer[]) RETURNS SETOF integer
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM set_config('synchronous_commit', 'off', true); -- as in kavro_foglal
    PERFORM pg_advisory_xact_lock(1263534085, s.partner_kod_4)
       FROM (SELECT f.partner_kod_4 FROM public.partner_foglalas f
              WHERE f.munkamenet = p_munkamenet ORDER BY 1) s;
    DELETE FROM public.partner_foglalas f
     WHERE f.munkamenet = p_munkamenet AND f.partner_kod_4 <> ALL (coalesce(p_kodok, '{}'));
    RETURN QUERY
        UPDATE public.partner_foglalas f SET lejar = statement_timestamp() + public.kavro_foglalas_ideje()
         WHERE f.munkamenet = p_munkamenet AND f.partner_kod_4 = ANY (coalesce(p_kodok, '{}'))
     RETURNING f.partner_kod_4;
END
$$;

-- Gives the holder's leases on the partners p_kodok back (NULL: all of them);
-- returns how many it gave back.
CREATE OR REPLACE FUNCTION public.kavro_foglalas_elenged(p_munkamenet text, p_kodok integer[] DEFAULT NULL)
    RETURNS integer
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    n integer;
BEGIN
    PERFORM pg_advisory_xact_lock(1263534085, s.partner_kod_4)
       FROM (SELECT f.partner_kod_4 FROM public.partner_foglalas f
              WHERE f.munkamenet = p_munkamenet AND (p_kodok IS NULL OR f.partner_kod_4 = ANY (p_kodok))
              ORDER BY 1) s;
    DELETE FROM public.partner_foglalas f
     WHERE f.munkamenet = p_munkamenet AND (p_kodok IS NULL OR f.partner_kod_4 = ANY (p_kodok));
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN n;
END
$$;

-- How many partners without a complete pair or a decision other holders have
-- a live lease on right now.
CREATE OR REPLACE FUNCTION public.kavro_foglalt_masnal(p_munkamenet text) RETURNS bigint
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
SELECT count(*)
  FROM public.partner_foglalas f
 WHERE f.munkamenet IS DISTINCT FROM p_munkamenet AND f.lejar > statement_timestamp()
   AND NOT EXISTS (SELECT 1 FROM public.partner_kodok k
                    WHERE k.partner_kod_4 = f.partner_kod_4
                      AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
   AND NOT EXISTS (SELECT 1 FROM public.partner_nincs_par d WHERE d.partner_kod_4 = f.partner_kod_4)
$$;

-- A store gives the lease on its logistics partner back in its own
-- transaction: the trigger below runs, as the transaction commits, for every
-- row of partner_kodok it made a complete pair, whoever wrote it, and for
-- every "no counterpart" decision, and gives the lease back only while that
-- partner still has a complete pair or a decision then. So
-- no caller can drop another window's lease without committing a pair of
-- that partner, and nothing tells the caller who held it: only the journal
-- row the storing transaction wrote names the holder (filled here; the role
-- cannot write that column).
DROP FUNCTION IF EXISTS public.kavro_foglalas_tarolva(integer);
CREATE OR REPLACE FUNCTION public.kavro_foglalas_tarolaskor() RETURNS trigger
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    holder text;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM public.partner_kodok k
                    WHERE k.partner_kod_4 = NEW.partner_kod_4
                      AND public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4))
       AND NOT EXISTS (SELECT 1 FROM public.partner_nincs_par d WHERE d.partner_kod_4 = NEW.partner_kod_4) THEN
        RETURN NULL; -- taken back before the commit: the partner is still in the queue
    END IF;
    PERFORM pg_advisory_xact_lock(1263534085, NEW.partner_kod_4);
    DELETE FROM public.partner_foglalas f WHERE f.partner_kod_4 = NEW.partner_kod_4
    RETURNING CASE WHEN f.lejar > statement_timestamp()
                   THEN format('%s@%s, folyamat %s', coalesce(f.felhasznalo, '?'), coalesce(f.gep, '?'),
                               coalesce(f.folyamat::text, '?'))
              END INTO holder;
    IF holder IS NOT NULL AND EXISTS (SELECT 1 FROM pg_attribute
                                       WHERE attrelid = to_regclass('public.partner_kodok_naplo')
                                         AND attname = 'foglalo' AND NOT attisdropped) THEN
        EXECUTE 'UPDATE public.partner_kodok_naplo n SET foglalo = $1
                  WHERE n.partner_kod_4 = $2 AND n.muvelet <> ''visszavonas''
                    AND n.xmin = pg_catalog.pg_current_xact_id()::pg_catalog.xid'
          USING holder, NEW.partner_kod_4;
    END IF;
    RETURN NULL;
END
$$;
REVOKE EXECUTE ON FUNCTION public.kavro_foglalas_tarolaskor() FROM PUBLIC;
DROP TRIGGER IF EXISTS kavro_foglalas_tarolaskor ON public.partner_kodok;
CREATE CONSTRAINT TRIGGER kavro_foglalas_tarolaskor AFTER INSERT OR UPDATE OF partner_kod_3, partner_kod_4
    ON public.partner_kodok DEFERRABLE INITIALLY DEFERRED FOR EACH ROW
    WHEN (public.kavro_teljes_par(NEW.partner_kod_3, NEW.partner_kod_4))
    EXECUTE FUNCTION public.kavro_foglalas_tarolaskor();
-- A "no counterpart" decision (decision.sql) gives the lease back the same way.
DROP TRIGGER IF EXISTS kavro_foglalas_dontesekor ON public.partner_nincs_par;
CREATE CONSTRAINT TRIGGER kavro_foglalas_dontesekor AFTER INSERT ON public.partner_nincs_par
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW
    EXECUTE FUNCTION public.kavro_foglalas_tarolaskor();
-- The trigger finds the storing transaction's journal row by its partner.
DO $$
BEGIN
    IF to_regclass('public.partner_kodok_naplo') IS NOT NULL THEN
        CREATE INDEX IF NOT EXISTS partner_kodok_naplo_kod_4_idx ON public.partner_kodok_naplo (partner_kod_4);
    END IF;
END
$$;

-- The role reaches the leases only through the functions: it cannot read the
-- holders' tokens, so no window can renew or give back another one's leases,
-- and every write keeps the locking rules above. Functions are executable by
-- everyone unless revoked.
REVOKE ALL ON public.partner_foglalas FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION public.kavro_foglalas_vesz(integer, text, text, text, integer),
                          public.kavro_foglalas_tobbi_vissza(text, integer[])
   FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION public.kavro_foglal(text, text, text, integer, integer, integer, integer[]),
                          public.kavro_foglalas_megujit(text, integer[]), public.kavro_foglalas_elenged(text, integer[]),
                          public.kavro_foglalt_masnal(text)
   FROM PUBLIC;
CALL pg_temp.kavro_jogot_ad(
    fuggvenyek => ARRAY['public.kavro_foglal(text, text, text, integer, integer, integer, integer[])',
                        'public.kavro_foglalas_megujit(text, integer[])',
                        'public.kavro_foglalas_elenged(text, integer[])', 'public.kavro_foglalt_masnal(text)',
                        'public.kavro_foglalas_ideje()', 'public.kavro_munka_verzio()']::regprocedure[]);
ANALYZE public.partner_4;
