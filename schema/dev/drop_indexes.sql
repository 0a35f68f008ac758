-- Removes the indexes of indexes.sql (the primary keys stay).  For benchmarks
-- that compare with and without them.

\set ON_ERROR_STOP on
\ir ../guard.sql
SET client_min_messages = warning;

DROP INDEX IF EXISTS partner_kodok_kod_3_idx;
DROP INDEX IF EXISTS partner_kodok_kod_4_idx;
DROP INDEX IF EXISTS tetel_kodok_kod_3_idx;
DROP INDEX IF EXISTS tetel_kodok_kod_4_idx;
DROP INDEX IF EXISTS partner_3_upper_nev_idx;
DROP INDEX IF EXISTS partner_4_upper_nev_idx;
DROP INDEX IF EXISTS tetel_3_nev_idx;
DROP INDEX IF EXISTS tetel_4_nev_idx;
