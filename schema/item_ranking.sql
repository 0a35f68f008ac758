-- What the item suggestions need: an item name read as its quantities
-- (sizes, volumes, weights, ... in one unit each) and its words, the item
-- ranking kavro_tetel_javaslatok and its indexes, the items' sure band and
-- its review page's claims and rejections, and the items' "no counterpart" band.
-- Needs suggest.sql (the word score of the partner names, the extensions);
-- the review page's part also needs band.sql and items.sql run before it.
-- Run as the database owner:
--   psql -d Kavrosoftix_egyesit_Data -f item_ranking.sql
-- then fill the items' sure band, and again whenever many items came or went:
--   psql -d Kavrosoftix_egyesit_Data -c 'CALL kavro_tetel_biztos_frissit()'
-- Idempotent: a second run replaces the functions and keeps the indexes and
-- the band.

\set ON_ERROR_STOP on
\ir guard.sql
SET client_min_messages = warning;

\ir item_ranking/01-quantities.sql
\ir item_ranking/02-rough-cut.sql
\ir item_ranking/02-candidates.sql
\ir item_ranking/03-indexes.sql
\ir item_ranking/04-band.sql
\ir item_ranking/05-review.sql
\ir item_ranking/06-search.sql
\ir item_ranking/07-claims.sql
\ir item_ranking/08-none.sql
\ir item_ranking/09-none-review.sql
