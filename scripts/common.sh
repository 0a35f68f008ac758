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

# Writes the program's settings file for the demo cluster (after
# throwaway_cluster): the remote data location checked at start points here,
# and the ranking uses the demo data's tax number columns.
demo_settings() {
    mkdir -p "$XDG_CONFIG_HOME/Kavrosoftix"
    printf '[database]\nremote_host=localhost\n\n[suggestions]\ntax_number_billing=adoszam\ntax_number_logistics=adoszam\n' \
        >"$XDG_CONFIG_HOME/Kavrosoftix/egyesit.ini"
}

# Installs what is missing and builds one target, configuring BUILD_DIR as
# scripts/build.sh does (RelWithDebInfo, Ninja when installed) on first use;
# everything it says goes to stderr:
#   build_target BUILD_DIR TARGET
build_target() {
    bash scripts/deps.sh >&2
    if [[ ! -f $1/CMakeCache.txt ]]; then
        local generator=()
        if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
        cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${generator[@]}" >&2
    fi
    cmake --build "$1" -j "${KAVRO_BUILD_JOBS:-2}" --target "$2" >&2
}

# Checks the files of a labelled set of kavro_suggest gen in DIR and sets
# items to 1 for an item set (tetel_3.csv there), else 0; stops the script
# (exit 2) saying which file is missing:
#   labelled_set NAME DIR
labelled_set() {
    local name=$1 dir=$2 f files
    items=0
    [[ -r $dir/tetel_3.csv ]] && items=1
    if (( items )); then files=(tetel_3.csv tetel_4.csv pairs.csv); else files=(partner_3.csv partner_4.csv pairs.csv); fi
    for f in "${files[@]}"; do
        [[ -r $dir/$f ]] || { echo "$name: $dir/$f is missing" >&2; exit 2; }
    done
}

# Reads a script's options into its variables; an argument it does not know
# stops the script (exit 2) with "NAME: unknown argument ARG":
#   parse_options NAME RULE... -- "$@"
# Each RULE is one of
#   --opt=VAR      the option takes a value:                VAR=value
#   --opt:VAR=VAL  a switch:                                VAR=VAL
#   NUMBER=VAR     an argument that begins with a digit:    VAR=argument
#   --help         -h and --help print the script's header comment
parse_options() {
    local _po_name=$1 _po_rule _po_arg _po_set _po_found
    local -a _po_rules=()
    shift
    while [[ $1 != -- ]]; do
        _po_rules+=("$1")
        shift
    done
    shift
    while [[ $# -gt 0 ]]; do
        _po_arg=$1 _po_found=0
        for _po_rule in "${_po_rules[@]}"; do
            case $_po_rule in
                --help)
                    if [[ $_po_arg == -h || $_po_arg == --help ]]; then
                        awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
                        exit 0
                    fi ;;
                NUMBER=*)
                    if [[ $_po_arg == [0-9]* ]]; then
                        printf -v "${_po_rule#NUMBER=}" '%s' "$_po_arg"
                        _po_found=1
                    fi ;;
                *:*=*)
                    if [[ $_po_arg == "${_po_rule%%:*}" ]]; then
                        _po_set=${_po_rule#*:}
                        printf -v "${_po_set%%=*}" '%s' "${_po_set#*=}"
                        _po_found=1
                    fi ;;
                *=*)
                    if [[ $_po_arg == "${_po_rule%%=*}" ]]; then
                        [[ $# -ge 2 ]] || { echo "$_po_name: $_po_arg takes a value" >&2; exit 2; }
                        printf -v "${_po_rule#*=}" '%s' "$2"
                        shift
                        _po_found=1
                    fi ;;
            esac
            (( _po_found )) && break
        done
        (( _po_found )) || { echo "$_po_name: unknown argument $_po_arg" >&2; exit 2; }
        shift
    done
}

# Stops the script with its usage line (line N of the file, "usage: " for its
# comment mark) unless it was given at least one argument:
#   need_argument N "$@"
need_argument() {
    local line=$1
    shift
    [[ $# -ge 1 ]] || { sed -n "${line}p" "$0" | sed 's/^# \{0,1\}/usage: /' >&2; exit 2; }
}

# psql as the cluster's superuser (after throwaway_cluster), stopping at the first error.
psql_super() { "$KAVRO_PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$KAVRO_PGSOCK" -U postgres "$@"; }
