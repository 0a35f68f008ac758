-- Secondary indexes.  Kept apart from schema.sql so that benchmarks can be run
-- with and without them (schema/dev/drop_indexes.sql removes them again).
--
-- The name searches are prefix searches:
--   partners: UPPER(nev) LIKE UPPER($1 || '%')      -> upper(nev) text_pattern_ops
--   items:    lang_0000040e LIKE $1 || '%'          -> varchar_pattern_ops
-- The database collation is ICU hu-HU, so an ordinary btree index cannot serve
-- LIKE; the *_pattern_ops classes compare bytewise and can.  The planner only
-- turns LIKE into an index range when the pattern is known at plan time, i.e.
-- with a custom plan (PQexecParams / unnamed statements always get one).

\set ON_ERROR_STOP on
\ir guard.sql
SET client_min_messages = warning;

CREATE INDEX IF NOT EXISTS partner_kodok_kod_3_idx ON partner_kodok (partner_kod_3);
CREATE INDEX IF NOT EXISTS partner_kodok_kod_4_idx ON partner_kodok (partner_kod_4);
CREATE INDEX IF NOT EXISTS tetel_kodok_kod_3_idx   ON tetel_kodok (kod_3);
CREATE INDEX IF NOT EXISTS tetel_kodok_kod_4_idx   ON tetel_kodok (kod_4);

CREATE INDEX IF NOT EXISTS partner_3_upper_nev_idx ON partner_3 ((upper(nev)) text_pattern_ops);
CREATE INDEX IF NOT EXISTS partner_4_upper_nev_idx ON partner_4 ((upper(nev)) text_pattern_ops);

CREATE INDEX IF NOT EXISTS tetel_3_nev_idx ON tetel_3 (lang_0000040e varchar_pattern_ops);
CREATE INDEX IF NOT EXISTS tetel_4_nev_idx ON tetel_4 (lang_0000040e varchar_pattern_ops);
