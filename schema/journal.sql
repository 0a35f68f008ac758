-- Journal of pairings: one row for every pairing and every undo, written in the
-- same transaction as the change itself. Optional: without it the program
-- pairs as before. Run as the database owner:
--   psql -d Kavrosoftix_egyesit_Data -f journal.sql
-- Idempotent; an existing journal keeps its rows.

\set ON_ERROR_STOP on
\ir guard.sql
SET client_min_messages = warning;

CREATE TABLE IF NOT EXISTS partner_kodok_naplo (
    azonosito              bigserial   PRIMARY KEY,
    ido                    timestamptz NOT NULL DEFAULT clock_timestamp(), -- server clock
    adatbazis_felhasznalo  text        NOT NULL DEFAULT session_user,
    gep                    text,        -- client host name as the program sees it
    felhasznalo            text,        -- operating-system user of the program
    muvelet                text        NOT NULL,  -- an action word, checked below
    partner_kod_3          integer,
    nev_3                  text,
    partner_kod_4          integer,
    nev_4                  text,
    rang                   integer,     -- suggestion: the chosen candidate's place, 1 = best
    egyezes                real,        -- suggestion: its similarity, 0..1
    csere                  jsonb        -- rows replaced (pairing) or restored (undo):
        -- [{"partner_kod_3": .., "nev_3": .., "partner_kod_4": .., "nev_4": ..}, ...]
);

-- Who held the logistics partner in the work queue (schema/queue.sql) when
-- the pair was stored: "user@host, folyamat <process id>"; NULL when nobody
-- held a live lease on it. Filled by the server (queue.sql's trigger on
-- partner_kodok, as the store commits), never by the program.
ALTER TABLE partner_kodok_naplo ADD COLUMN IF NOT EXISTS foglalo text;
CREATE INDEX IF NOT EXISTS partner_kodok_naplo_kod_4_idx ON partner_kodok_naplo (partner_kod_4);

-- The program inserts only the columns below; the server fills the id, the time
-- and the database user, so nobody can forge them, or take the id the next
-- pairing would get. Rights an earlier version of this script granted on the
-- whole table are taken back first.
CALL pg_temp.kavro_jogot_ad(
    tablak => ARRAY['partner_kodok_naplo']::regclass[], elobb_vissza => true,
    beiras_oszlopok => ARRAY['gep', 'felhasznalo', 'muvelet', 'partner_kod_3', 'nev_3', 'partner_kod_4', 'nev_4',
                             'rang', 'egyezes', 'csere'],
    sorozatok => ARRAY['partner_kodok_naplo_azonosito_seq']::regclass[]);

-- The items' journal: the same rows for the item pairs of tetel_kodok (an
-- item pairing copies both items' names on the server). Its work-queue holder
-- column comes with the items' leases (items.sql).
CREATE TABLE IF NOT EXISTS tetel_kodok_naplo (
    azonosito              bigserial   PRIMARY KEY,
    ido                    timestamptz NOT NULL DEFAULT clock_timestamp(),
    adatbazis_felhasznalo  text        NOT NULL DEFAULT session_user,
    gep                    text,
    felhasznalo            text,
    muvelet                text        NOT NULL,  -- the partners' words, for the same actions on items
    kod_3                  integer,
    nev_3                  text,
    kod_4                  integer,
    nev_4                  text,
    rang                   integer,
    egyezes                real,
    csere                  jsonb        -- [{"kod_3": .., "nev_3": .., "kod_4": .., "nev_4": ..}, ...]
);
CREATE INDEX IF NOT EXISTS tetel_kodok_naplo_kod_4_idx ON tetel_kodok_naplo (kod_4);
-- The action words of both journals: pairing on the partner page, pairing
-- from a suggestion, undo, pairing from the sure band; "no counterpart"
-- decided on the suggestions page, on a page of the sure band, brought back by
-- the undo of a pairing, ended by a pairing (decision.sql, items.sql); a sure
-- pair rejected on its page, and that taken back (band.sql). A new journal gets
-- the check here; one made by an earlier version of this script knows fewer
-- words: its check is widened, the rows stay.
DO $$
DECLARE
    naplo text;
BEGIN
    FOREACH naplo IN ARRAY ARRAY['partner_kodok_naplo', 'tetel_kodok_naplo'] LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_constraint
                        WHERE conrelid = naplo::regclass AND conname = naplo || '_muvelet_check'
                          AND pg_get_constraintdef(oid) LIKE '%elutasitas_vissza%') THEN
            EXECUTE format('ALTER TABLE %I DROP CONSTRAINT IF EXISTS %I', naplo, naplo || '_muvelet_check');
            EXECUTE format($a$ALTER TABLE %I ADD CONSTRAINT %I
                CHECK (muvelet IN ('parositas', 'javaslat', 'visszavonas', 'biztos', 'nincs_par', 'biztos_nincs_par',
                                   'nincs_par_vissza', 'nincs_par_vege', 'elutasitas', 'elutasitas_vissza'))$a$,
                naplo, naplo || '_muvelet_check');
        END IF;
    END LOOP;
END
$$;
CALL pg_temp.kavro_jogot_ad(
    tablak => ARRAY['tetel_kodok_naplo']::regclass[], elobb_vissza => true,
    beiras_oszlopok => ARRAY['gep', 'felhasznalo', 'muvelet', 'kod_3', 'nev_3', 'kod_4', 'nev_4', 'rang', 'egyezes',
                             'csere'],
    sorozatok => ARRAY['tetel_kodok_naplo_azonosito_seq']::regclass[], szol => false);
