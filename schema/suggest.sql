-- What the suggestions page needs: the pg_trgm and unaccent extensions, the
-- functions that normalise partner names, a trigram index on the billing
-- partners and name-key indexes on both partner tables. Run as the database
-- owner (extensions need a superuser or a trusted owner):
--   psql -d Kavrosoftix_egyesit_Data -f suggest.sql
-- Idempotent: a second run replaces the functions and keeps the indexes. Each
-- change of what the functions return raises kavro_javaslat_verzio()
-- (suggest/06-candidates.sql); when the normalisation itself changed, the
-- script rebuilds the indexes (suggest/07-indexes.sql).
--
-- A name is compared in two parts: its legal form (Kft., Bt., Zrt., ... in any
-- spelling) and the rest (the "core"). The core is lower case, accents folded
-- (also the õ/û that a Latin-1 round trip leaves of ő/ű), punctuation and
-- repeated blanks collapsed, trade words and their abbreviations brought to one
-- spelling.

\set ON_ERROR_STOP on
\ir guard.sql
SET client_min_messages = warning;

-- The parts, in this order: each uses only what the ones before it made.
\ir suggest/01-upgrade.sql
\ir suggest/02-normalising.sql
\ir suggest/03-word-score.sql
\ir suggest/04-keys.sql
\ir suggest/05-rough-cut.sql
\ir suggest/06-candidates.sql
\ir suggest/07-indexes.sql
