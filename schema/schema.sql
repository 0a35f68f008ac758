-- Tables of the partner / item merging tool.
--
-- Side 3 is the billing system ("számlázó"), side 4 the logistics system
-- ("logisztika").  Run as the owner (normally the superuser); the application
-- role only gets SELECT/INSERT/UPDATE/DELETE, never ownership, so a missing
-- privilege shows up in tests instead of being hidden by ownership.
--
-- Idempotent: drops and recreates everything, data included.

\set ON_ERROR_STOP on
\ir guard.sql
SET client_min_messages = warning;

DROP TABLE IF EXISTS partner_kodok;
DROP TABLE IF EXISTS tetel_kodok;
DROP TABLE IF EXISTS partner_3;
DROP TABLE IF EXISTS partner_4;
DROP TABLE IF EXISTS tetel_3;
DROP TABLE IF EXISTS tetel_4;

-- Partners.  kod 0 is the "no partner" placeholder row; it is never listed.
CREATE TABLE partner_3 (
    kod integer      NOT NULL PRIMARY KEY,
    nev varchar(120) NOT NULL
);

CREATE TABLE partner_4 (
    kod integer      NOT NULL PRIMARY KEY,
    nev varchar(120) NOT NULL
);

-- Partner pairing.  Deliberately no key of any kind: the existing data holds
-- identical duplicate rows and the program has to cope with them.
-- A code that is NULL or 0 means "no partner on that side"; a row with both
-- codes non-zero is a pair.  nev_3 / nev_4 are copies of the partner names.
CREATE TABLE partner_kodok (
    partner_kod_3 integer,
    nev_3         varchar(500),
    partner_kod_4 integer,
    nev_4         varchar(500)
);

-- Items.  lang_0000040e is the Hungarian item name (LCID 0x040E).
CREATE TABLE tetel_3 (
    kod           integer NOT NULL PRIMARY KEY,
    lang_0000040e varchar(500)
);

CREATE TABLE tetel_4 (
    kod           integer NOT NULL PRIMARY KEY,
    lang_0000040e varchar(500)
);

-- Item pairing: kod_4 NULL means the side-3 item has no pair yet.
CREATE TABLE tetel_kodok (
    kod_3 integer,
    nev_3 varchar(500),
    kod_4 integer,
    nev_4 varchar(500)
);

-- The login role is created by whoever sets up the server (see
-- scripts/pgcluster.sh); grant only if it exists so the file also loads on a
-- server where the role is managed elsewhere.
CALL pg_temp.kavro_jogot_ad(
    tablak => ARRAY['partner_3', 'partner_4', 'partner_kodok', 'tetel_3', 'tetel_4', 'tetel_kodok']::regclass[],
    jogok => ARRAY['SELECT', 'INSERT', 'UPDATE', 'DELETE']);
