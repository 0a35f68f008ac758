# Helpers shared by the scripts; source it, do not run it.

# True when something accepts TCP connections on localhost:$1 (IPv4 or IPv6).
port_in_use() {
    local port=$1
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    (exec 3<>"/dev/tcp/::1/$port") 2>/dev/null && return 0
    return 1
}

# Prints the first port from $1 upwards that nothing listens on.
free_port() {
    local port=$1 last=$(( $1 + 500 ))
    while (( port <= last )); do
        if ! port_in_use "$port"; then
            echo "$port"
            return 0
        fi
        port=$(( port + 1 ))
    done
    echo "no free port in $1..$last" >&2
    return 1
}

# Starts a throwaway cluster in a new directory $work (removed again on exit),
# loads its environment and gives the program empty XDG directories of its own:
#   throwaway_cluster NAME BASEPORT [--demo]
throwaway_cluster() {
    local name=$1 base=$2 port
    shift 2
    work=$(mktemp -d "/tmp/kavro-$name.XXXXXX")
    chmod 0755 "$work"   # the server account must reach the cluster below it
    trap 'bash scripts/pgcluster.sh stop "$work/pg" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    port=$(free_port "$base")
    bash scripts/pgcluster.sh start "$work/pg" "$port" "$@"
    . "$work/pg/env"
    export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$XDG_CONFIG_HOME"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
}

# Installs what is missing and builds one target (configuring $1 on first use):
#   build_target BUILD_DIR TARGET
build_target() {
    bash scripts/deps.sh >&2
    if [[ ! -f $1/CMakeCache.txt ]]; then
        bash scripts/build.sh "$1" >&2
    fi
    cmake --build "$1" -j "${KAVRO_BUILD_JOBS:-2}" --target "$2" >&2
}

# Loads a labelled set of kavro_suggest gen into database $1 (superuser over
# the socket directory): partner_3.csv and partner_4.csv (kod;nev), and
# stored.csv (kod_3;kod_4), when there, as complete pairs in partner_kodok.
#   load_labelled_set DATABASE DIR
load_labelled_set() {
    local db=$1 dir=$2 opts="WITH (FORMAT csv, HEADER true, DELIMITER ';', ENCODING 'UTF8')"
    local psql=("$KAVRO_PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$KAVRO_PGSOCK" -U postgres -d "$db")
    "${psql[@]}" -c "\\copy partner_3 (kod, nev) FROM '$dir/partner_3.csv' $opts" \
                 -c "\\copy partner_4 (kod, nev) FROM '$dir/partner_4.csv' $opts"
    if [[ -r $dir/stored.csv ]]; then
        "${psql[@]}" -c "CREATE TEMP TABLE s (kod_3 integer, kod_4 integer)" \
                     -c "\\copy s FROM '$dir/stored.csv' $opts" \
                     -c "INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4)
                         SELECT s.kod_3, p3.nev, s.kod_4, p4.nev
                           FROM s JOIN partner_3 p3 ON p3.kod = s.kod_3 JOIN partner_4 p4 ON p4.kod = s.kod_4"
    fi
    "${psql[@]}" -c "ANALYZE partner_3; ANALYZE partner_4; ANALYZE partner_kodok"
}
