# Sourced by the live benchmark scripts (bench/save-churn, bench/frame-time,
# bench/big-market): a Release build, the demo server on a free port, the client logged
# in to it, both stopped at the end.
#   VQ_BENCH_BUILD   the build folder (default build/bench); VQ_BENCH_NO_BUILD=1 uses it as it is
#   VQ_BENCH_KEEP=1  keeps the run's folder (settings, work files, logs)

cd "$(dirname "${BASH_SOURCE[0]}")/.."
. tools/packages.sh

build=${VQ_BENCH_BUILD:-build/bench}
tck=$(getconf CLK_TCK)
tmp=$(mktemp -d)
server_pid=
client_pid=

live_build() {
    [ "${VQ_BENCH_NO_BUILD:-0}" = 1 ] && return 0
    vq_ensure_packages $VQ_BUILD_PACKAGES
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON -DVQ_TESTS=OFF >/dev/null
    cmake --build "$build" -j "${VQ_BUILD_JOBS:-$(nproc)}" --target velonquist vqdemo-server >/dev/null
}

live_stop() {
    # The client ends in order on SIGTERM (its windows write their files); then the server.
    if [ -n "$client_pid" ]; then
        kill "$client_pid" 2>/dev/null || true
        for _ in $(seq 1 100); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$client_pid" 2>/dev/null || true
        wait "$client_pid" 2>/dev/null || true
        client_pid=
    fi
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}

live_cleanup() {
    live_stop
    if [ -n "${VQ_BENCH_KEEP:-}" ]; then echo "kept in $tmp" >&2; else rm -rf "$tmp"; fi
}
trap live_cleanup EXIT
trap 'exit 130' INT TERM

# live_settings DIR INI-TEXT: a settings folder whose work directory is DIR/work.
live_settings() {
    local dir=$1
    mkdir -p "$dir/settings/KRM" "$dir/work" "$dir/accounts/accounts"
    printf '[General]\nAgreementAccepted=1\nNewWorkDir=%s/work\n%s\n' "$dir" "$2" >"$dir/settings/KRM/Velonquist_QV.ini"
}

# live_account DIR NAME [KEY-HEX...]: the account NAME with its first group holding the
# keys (hex of the key bytes); no keys: no groups (the windows show the directory's head).
live_account() {
    local dir=$1 name=$2
    shift 2
    local user groups='[]'
    user=$(printf '%s' "$name" | od -An -tx1 | tr -d ' \n')
    if [ $# -gt 0 ]; then
        local keys
        keys=$(printf '"%s",' "$@")
        groups="[{\"name\": \"$(printf 'bench' | od -An -tx1 | tr -d ' \n')\", \"keys\": [${keys%,}]}]"
    fi
    printf '{"format": 1, "user": "%s", "block": "", "groupsStored": true, "groups": %s}\n' "$user" "$groups" \
        >"$dir/accounts/accounts/$name.json"
}

# live_server DIR ARGS...: starts the demo server with the accounts of DIR; sets $port.
live_server() {
    local dir=$1
    shift
    "$build/bin/vqdemo-server" --port 0 --data "$dir/accounts" --web-port -1 "$@" >"$dir/server.out" 2>"$dir/server.log" &
    server_pid=$!
    port=
    for _ in $(seq 1 600); do
        port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$dir/server.out" | head -n 1)
        [ -n "$port" ] && break
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "the demo server did not start:" >&2; cat "$dir/server.out" "$dir/server.log" >&2; return 1; }
}

# live_client DIR NAME ARGS...: the client logged in as NAME (offscreen); sets $client_pid.
live_client() {
    local dir=$1 name=$2
    shift 2
    QT_QPA_PLATFORM=offscreen VELONQUIST_PASSWORD=pw DBUS_SESSION_BUS_ADDRESS= \
        "$build/bin/velonquist" "IP:127.0.0.1:$port" --settings "$dir/settings" --login "$name" "$@" \
        >"$dir/client.log" 2>&1 &
    client_pid=$!
}

live_alive() {
    kill -0 "$client_pid" 2>/dev/null || { echo "the client stopped:" >&2; tail -n 30 "$1/client.log" >&2; return 1; }
}

cpu_ticks() {  # utime + stime of a process, in clock ticks
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

io_field() {  # a field of /proc/PID/io
    awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/io"
}

# Rows and trades a second the server pushed (its 10-second report lines).
served_rate() {
    awk -v what="$2" '$0 ~ "pushed [0-9]+ " what " in [0-9]+ ms" { for (i = 1; i <= NF; i++) if ($i == "pushed") { n += $(i + 1); ms += $(NF - 1) } }
                      END { if (ms > 0) printf "%.0f", n * 1000 / ms; else printf "0" }' "$1"
}
