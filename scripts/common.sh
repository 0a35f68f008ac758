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
