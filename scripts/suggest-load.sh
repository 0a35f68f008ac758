# Sourced by scripts/suggest-bench.sh and scripts/suggest-eval.sh (after
# scripts/common.sh and a cluster environment); not run on its own.

# Loads a labelled set of kavro_suggest gen into database $1 (superuser over
# the socket directory): partner_3.csv and partner_4.csv (kod;nev, or
# kod;nev;adoszam), and
# stored.csv (kod_3;kod_4), when there, as complete pairs in partner_kodok.
#   load_labelled_set DATABASE DIR
load_labelled_set() {
    local db=$1 dir=$2 opts="WITH (FORMAT csv, HEADER true, DELIMITER ';', ENCODING 'UTF8')"
    local psql=("$KAVRO_PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$KAVRO_PGSOCK" -U postgres -d "$db")
    local cols="kod, nev"
    # A set with tax numbers (kavro_suggest gen --tax): a column adoszam on
    # both sides, as an owner's tables would have it.
    if [[ $(head -1 "$dir/partner_3.csv") == "kod;nev;adoszam"* ]]; then
        "${psql[@]}" -c "ALTER TABLE partner_3 ADD COLUMN IF NOT EXISTS adoszam varchar(20)" \
                     -c "ALTER TABLE partner_4 ADD COLUMN IF NOT EXISTS adoszam varchar(20)"
        cols="kod, nev, adoszam"
    fi
    "${psql[@]}" -c "\\copy partner_3 ($cols) FROM '$dir/partner_3.csv' $opts" \
                 -c "\\copy partner_4 ($cols) FROM '$dir/partner_4.csv' $opts"
    if [[ -r $dir/stored.csv ]]; then
        "${psql[@]}" -c "CREATE TEMP TABLE s (kod_3 integer, kod_4 integer)" \
                     -c "\\copy s FROM '$dir/stored.csv' $opts" \
                     -c "INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4)
                         SELECT s.kod_3, p3.nev, s.kod_4, p4.nev
                           FROM s JOIN partner_3 p3 ON p3.kod = s.kod_3 JOIN partner_4 p4 ON p4.kod = s.kod_4"
    fi
    "${psql[@]}" -c "ANALYZE partner_3; ANALYZE partner_4; ANALYZE partner_kodok"
}

# Loads a labelled item set of kavro_suggest gen --items into database $1:
# tetel_3.csv and tetel_4.csv (kod;nev).
#   load_item_set DATABASE DIR
load_item_set() {
    local db=$1 dir=$2 opts="WITH (FORMAT csv, HEADER true, DELIMITER ';', ENCODING 'UTF8')"
    local psql=("$KAVRO_PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$KAVRO_PGSOCK" -U postgres -d "$db")
    "${psql[@]}" -c "\\copy tetel_3 (kod, lang_0000040e) FROM '$dir/tetel_3.csv' $opts" \
                 -c "\\copy tetel_4 (kod, lang_0000040e) FROM '$dir/tetel_4.csv' $opts" \
                 -c "ANALYZE tetel_3; ANALYZE tetel_4"
}

# The options that name a labelled set's tax number columns for the owner's
# refresh (kavro.adoszam_3, kavro.adoszam_4), as PGOPTIONS takes them; empty
# for a set without them.
#   PGOPTIONS=$(tax_refresh_options DIR) psql ... -c 'CALL kavro_biztos_frissit()'
tax_refresh_options() {
    if [[ $(head -1 "$1/partner_3.csv") == "kod;nev;adoszam"* ]]; then
        echo '-c kavro.adoszam_3=adoszam -c kavro.adoszam_4=adoszam'
    fi
}
