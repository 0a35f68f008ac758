#!/usr/bin/env bash
# Throwaway PostgreSQL 15 cluster for development, demos and tests.
#
#   scripts/pgcluster.sh start DIR PORT [--demo]
#   scripts/pgcluster.sh stop DIR
#   scripts/pgcluster.sh status DIR
#
# start creates a new cluster in DIR (if DIR/data does not hold one yet),
# listening on localhost:PORT and on the socket directory DIR/sock, with
#   - role "Kavrosoftix_egyesit_User" (random password, scram-sha-256, CREATEDB)
#   - database "Kavrosoftix_egyesit_Data" (UTF8, ICU hu-HU) with schema.sql and
#     indexes.sql loaded, plus demo_data.sql, journal.sql, suggest.sql, decision.sql, queue.sql and band.sql
#     (the band filled), items.sql and item_ranking.sql (the items' band filled) with --demo
#   - database "kavro_template", same locale and tables, no data, marked as a
#     template: CREATE DATABASE x TEMPLATE kavro_template
# and writes
#   DIR/pgpass   libpq password file for the role (mode 0600)
#   DIR/env      sourceable: PGPORT, PGPASSFILE and the KAVRO_PG* variables
#   DIR/pg_ctl   pg_ctl for this cluster (-D/-l filled in, runs as the data
#                directory's owner), e.g. "$KAVRO_PGCTL stop -m fast"
#   DIR/log/     server log (postgresql.log) and initdb output
# The superuser "postgres" needs no password on the socket directory:
#   psql -h "$KAVRO_PGSOCK" -U postgres -d postgres
# start on an existing cluster just starts it again (and reloads the demo data
# with --demo).
#
# The server refuses to run as root, so as root the data directory belongs to
# the "postgres" account and the server tools run through runuser.  DIR and
# its parents must be reachable by that account: a directory under /tmp is.
#
# stop shuts the server down fast (immediate, then SIGKILL, if that hangs) and
# succeeds when nothing is running.
set -euo pipefail

PGBIN=${KAVRO_PGBIN:-/usr/lib/postgresql/15/bin}
APP_ROLE=Kavrosoftix_egyesit_User
APP_DB=Kavrosoftix_egyesit_Data
TEMPLATE_DB=kavro_template
SUPERUSER=postgres
SERVER_ACCOUNT=postgres   # OS account that owns the data directory when run as root

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SCHEMA_DIR=$REPO/schema

# Only explicit connection parameters from here on.
unset PGHOST PGHOSTADDR PGPORT PGUSER PGDATABASE PGPASSWORD PGPASSFILE PGSERVICE \
      PGSERVICEFILE PGOPTIONS PGSSLMODE PGTARGETSESSIONATTRS PGCONNECT_TIMEOUT PGDATA
export PGCLIENTENCODING=UTF8

die() { echo "pgcluster: $*" >&2; exit 1; }
say() { echo "pgcluster: $*"; }

usage() {
    sed -n '4,6p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}/usage: /' >&2
    exit 2
}

# Runs a server tool as the owner of DIR/data (root cannot run them itself).
as_owner() {
    local owner
    owner=$(stat -c %U "$DATA" 2>/dev/null || echo "$SERVER_ACCOUNT")
    if [[ $EUID -eq 0 && $owner != root ]]; then
        (cd "$DATA" && runuser -u "$owner" -- "$@")
    else
        "$@"
    fi
}

# psql as the superuser over the socket directory: psql_super DBNAME [args...]
psql_super() {
    local db=$1
    shift
    "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$SOCK" -p "$PORT" -U "$SUPERUSER" -d "$db" "$@"
}

set_paths() {
    [[ -n ${1:-} ]] || usage
    mkdir -p "$1"
    DIR=$(cd "$1" && pwd)
    DATA=$DIR/data
    SOCK=$DIR/sock
    LOGDIR=$DIR/log
    LOGFILE=$LOGDIR/postgresql.log
}

server_running() {
    as_owner "$PGBIN/pg_ctl" -D "$DATA" status >/dev/null 2>&1
}

wait_ready() {
    local i
    for (( i = 0; i < 60; i++ )); do
        if "$PGBIN/pg_isready" -q -h "$SOCK" -p "$PORT" -U "$SUPERUSER" -d postgres \
           && "$PGBIN/pg_isready" -q -h localhost -p "$PORT" -U "$SUPERUSER" -d postgres; then
            return 0
        fi
        sleep 0.5
    done
    tail -n 30 "$LOGFILE" >&2 || true
    die "server on port $PORT did not become ready"
}

start_server() {
    if server_running; then
        say "server already running ($DIR)"
    elif ! as_owner "$PGBIN/pg_ctl" -D "$DATA" -l "$LOGFILE" -w -t 60 -s start; then
        tail -n 30 "$LOGFILE" >&2 || true
        die "server did not start (port $PORT in use?)"
    fi
    wait_ready
}

# Fails loudly unless the database folds Hungarian accents the ICU way and
# converts to WIN1250, the program's client encoding.
check_locale() {
    local db=$1 ok
    ok=$(psql_super "$db" -tA -c "
        SELECT d.datlocprovider = 'i'
           AND d.daticulocale = 'hu-HU'
           AND pg_encoding_to_char(d.encoding) = 'UTF8'
           AND upper('árvíztűrő tükörfúrógép') = 'ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP'
           AND upper('ő') = 'Ő' AND upper('ű') = 'Ű'
           AND lower('ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP') = 'árvíztűrő tükörfúrógép'
           AND length(convert_to('áéíóöőúüű ÁÉÍÓÖŐÚÜŰ', 'WIN1250')) = 19
          FROM pg_database d
         WHERE d.datname = current_database()") || die "locale check failed to run on $db"
    [[ $ok == t ]] || die "database $db does not have the expected ICU hu-HU / UTF8 behaviour (is ICU support available?)"
}

create_database() {
    local db=$1
    psql_super postgres <<SQL
CREATE DATABASE "$db" TEMPLATE template0 ENCODING 'UTF8'
    LOCALE_PROVIDER icu ICU_LOCALE 'hu-HU' LOCALE 'C.UTF-8';
SQL
    check_locale "$db"
    psql_super "$db" -f "$SCHEMA_DIR/schema.sql"
    psql_super "$db" -f "$SCHEMA_DIR/indexes.sql"
}

write_files() {
    local pw=$1 q_dir q_data q_log q_bin
    (
        umask 077
        # libpq password file; '\:' escapes the colons of the IPv6 address.
        printf '%s:%s:*:%s:%s\n' localhost "$PORT" "$APP_ROLE" "$pw" \
                                 127.0.0.1 "$PORT" "$APP_ROLE" "$pw" \
                                 '\:\:1' "$PORT" "$APP_ROLE" "$pw" >"$DIR/pgpass.new"
        chmod 0600 "$DIR/pgpass.new"
        mv -f "$DIR/pgpass.new" "$DIR/pgpass"
    )

    {
        printf 'export PGPORT=%q PGPASSFILE=%q KAVRO_PGDIR=%q KAVRO_PGSOCK=%q\n' \
               "$PORT" "$DIR/pgpass" "$DIR" "$SOCK"
        printf 'export KAVRO_PGDATA=%q KAVRO_PGBIN=%q KAVRO_PGCTL=%q\n' \
               "$DATA" "$PGBIN" "$DIR/pg_ctl"
    } >"$DIR/env"
    chmod 0644 "$DIR/env"

    printf -v q_data '%q' "$DATA"
    printf -v q_log '%q' "$LOGFILE"
    printf -v q_bin '%q' "$PGBIN"
    cat >"$DIR/pg_ctl" <<EOF
#!/usr/bin/env bash
# pg_ctl for the cluster in this directory; arguments are passed on.
set -euo pipefail
data=$q_data
logfile=$q_log
bin=$q_bin
owner=\$(stat -c %U "\$data")
if [[ \$EUID -eq 0 && \$owner != root ]]; then
    cd "\$data"
    exec runuser -u "\$owner" -- "\$bin/pg_ctl" -D "\$data" -l "\$logfile" "\$@"
fi
exec "\$bin/pg_ctl" -D "\$data" -l "\$logfile" "\$@"
EOF
    chmod 0755 "$DIR/pg_ctl"
}

# The demo database also gets the optional set-ups a database owner would run:
# the pairing journal, the suggestions' ranking, the "no counterpart"
# decisions, their work queue and the sure band (filled), the items' ranking
# and work queue, and the items' sure band (filled).
load_demo() {
    psql_super "$APP_DB" -f "$SCHEMA_DIR/dev/demo_data.sql"
    psql_super "$APP_DB" -f "$SCHEMA_DIR/journal.sql"
    psql_super "$APP_DB" -f "$SCHEMA_DIR/suggest.sql"
    psql_super "$APP_DB" -f "$SCHEMA_DIR/decision.sql"
    psql_super "$APP_DB" -f "$SCHEMA_DIR/queue.sql"
    psql_super "$APP_DB" -f "$SCHEMA_DIR/band.sql"
    psql_super "$APP_DB" -c "CALL kavro_biztos_frissit()"
    psql_super "$APP_DB" -f "$SCHEMA_DIR/items.sql"
    psql_super "$APP_DB" -f "$SCHEMA_DIR/item_ranking.sql"
    psql_super "$APP_DB" -c "CALL kavro_tetel_biztos_frissit()"
}

cmd_start() {
    local demo=0 arg
    [[ $# -ge 2 ]] || usage
    PORT=$2
    [[ $PORT =~ ^[0-9]+$ ]] && (( PORT >= 1024 && PORT <= 65535 )) || die "bad port: $PORT"
    for arg in "${@:3}"; do
        case $arg in
            --demo) demo=1 ;;
            *) usage ;;
        esac
    done
    set_paths "$1"

    [[ $DIR != *"'"* ]] || die "DIR must not contain a single quote"
    # A Unix socket path is limited to 107 bytes.
    (( ${#SOCK} + ${#PORT} + 10 <= 107 )) || die "DIR is too long for a socket path: $DIR"
    [[ -x $PGBIN/initdb ]] || die "no PostgreSQL 15 in $PGBIN (run scripts/deps.sh)"

    if [[ -f $DATA/PG_VERSION ]]; then
        local conf_port
        conf_port=$(sed -n "s/^port = \([0-9]*\).*/\1/p" "$DATA/postgresql.conf" | tail -n 1)
        [[ $conf_port == "$PORT" ]] || die "cluster in $DIR uses port $conf_port, not $PORT"
        start_server
        if (( demo )); then
            load_demo
            say "demo data reloaded"
        fi
        say "ready on localhost:$PORT; source $DIR/env"
        return 0
    fi

    if [[ $EUID -eq 0 ]]; then
        id "$SERVER_ACCOUNT" >/dev/null 2>&1 || die "no '$SERVER_ACCOUNT' account (install postgresql)"
        chmod 0755 "$DIR"
        runuser -u "$SERVER_ACCOUNT" -- test -x "$DIR" \
            || die "the $SERVER_ACCOUNT account cannot reach $DIR (a parent directory is not searchable); use a directory under /tmp"
    fi
    mkdir -p "$DATA" "$SOCK" "$LOGDIR"
    chmod 0700 "$DATA"
    chmod 0755 "$SOCK" "$LOGDIR"
    if [[ $EUID -eq 0 ]]; then
        chown "$SERVER_ACCOUNT:" "$DATA" "$SOCK" "$LOGDIR"
    fi

    if ! as_owner "$PGBIN/initdb" -D "$DATA" -U "$SUPERUSER" \
            --auth-local=trust --auth-host=scram-sha-256 \
            -E UTF8 --locale=C.UTF-8 --no-sync --no-instructions \
            >"$LOGDIR/initdb.log" 2>&1; then
        cat "$LOGDIR/initdb.log" >&2
        die "initdb failed"
    fi

    cat >>"$DATA/postgresql.conf" <<EOF

# --- throwaway cluster (scripts/pgcluster.sh) ---
listen_addresses = 'localhost'
port = $PORT
unix_socket_directories = '$SOCK'
max_connections = 50
shared_buffers = 128MB
fsync = off
synchronous_commit = off
full_page_writes = off
wal_level = minimal
max_wal_senders = 0
password_encryption = 'scram-sha-256'
lc_messages = 'C'
log_line_prefix = '%m [%p] %q%u@%d '
EOF

    # From here on a failure leaves no server behind.
    trap 'cmd_stop "$DIR" >/dev/null 2>&1' EXIT
    start_server

    # Random password; it goes to psql on stdin (not the command line) and to
    # the password file, nowhere else.
    local pw
    pw=$(od -An -tx1 -N24 /dev/urandom | tr -d ' \n')
    [[ ${#pw} -eq 48 ]] || die "could not read /dev/urandom"
    psql_super postgres <<SQL
CREATE ROLE "$APP_ROLE" LOGIN CREATEDB PASSWORD '$pw';
SQL
    write_files "$pw"
    unset pw

    create_database "$APP_DB"
    create_database "$TEMPLATE_DB"
    psql_super postgres <<SQL
ALTER DATABASE "$TEMPLATE_DB" WITH IS_TEMPLATE true ALLOW_CONNECTIONS false;
SQL

    if (( demo )); then
        load_demo
    fi

    # The role must get in over TCP with the password file, as the program does.
    PGPASSFILE=$DIR/pgpass "$PGBIN/psql" -X -q -w -tA \
        "host=localhost port=$PORT user=$APP_ROLE dbname=$APP_DB" \
        -c "SET client_encoding = 'WIN1250'; SELECT count(*) FROM partner_kodok" >/dev/null \
        || die "the application role cannot log in over TCP"

    trap - EXIT
    local what=""
    (( demo )) && what=" with demo data"
    say "ready on localhost:$PORT$what; source $DIR/env"
}

cmd_stop() {
    [[ $# -eq 1 ]] || usage
    [[ -d $1 ]] || { say "nothing to stop in $1"; return 0; }
    set_paths "$1"
    [[ -f $DATA/postmaster.pid ]] || { say "not running ($DIR)"; return 0; }

    local pid
    pid=$(head -n 1 "$DATA/postmaster.pid" 2>/dev/null || true)
    if [[ $pid =~ ^[0-9]+$ ]]; then
        # A test may have left the server stopped with SIGSTOP.
        kill -CONT "$pid" 2>/dev/null || true
        pkill -CONT -P "$pid" 2>/dev/null || true
    fi
    as_owner "$PGBIN/pg_ctl" -D "$DATA" -m fast -w -t 30 -s stop 2>/dev/null && return 0
    as_owner "$PGBIN/pg_ctl" -D "$DATA" -m immediate -w -t 10 -s stop 2>/dev/null && return 0
    if [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    return 0
}

cmd_status() {
    [[ $# -eq 1 && -d $1 ]] || usage
    set_paths "$1"
    as_owner "$PGBIN/pg_ctl" -D "$DATA" status
}

case ${1:-} in
    start)  shift; cmd_start "$@" ;;
    stop)   shift; cmd_stop "$@" ;;
    status) shift; cmd_status "$@" ;;
    *)      usage ;;
esac
