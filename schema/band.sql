-- The sure band: for each unpaired logistics partner whose best candidate
-- leaves no doubt, that billing partner, so that an operator can review such
-- pairs fifty at a time. Needs suggest.sql (version 3 or later) and
-- decision.sql (a partner decided to have no counterpart leaves the band).
-- Run as the database owner:
--   psql -d Kavrosoftix_egyesit_Data -f band.sql
-- then fill the band, and again whenever many partners came or went:
--   psql -d Kavrosoftix_egyesit_Data -c 'CALL kavro_biztos_frissit()'
-- (or build/bench/kavro_suggest refresh --db Kavrosoftix_egyesit_Data, which
-- prints the steps as they finish). Idempotent: a second run replaces the
-- functions and keeps the band.
--
-- A pair stored after the refresh is not recomputed: whoever reads the band
-- leaves out every row whose partners are paired by then (kavro_teljes_par),
-- and every row whose names changed since.

\set ON_ERROR_STOP on
\ir guard.sql
SET client_min_messages = warning;

-- The parts, in this order.
\ir band/01-refresh.sql
\ir band/02-rejected.sql
\ir band/02-review.sql
\ir band/03-none.sql
\ir band/04-tax-pairs.sql
\ir band/05-refreshed.sql
\ir band/06-lookalikes.sql
