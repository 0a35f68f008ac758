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
