# Helpers for driving the real program under an X server (xvfb-run gives one).
set -u
QUIRE=${1:?path of quirev6}
: "${DISPLAY:?the GUI tests need an X display (run them under xvfb-run)}"
WORK=$(mktemp -d /tmp/quireguiXXXXXX)
export QUIRE_CONFIG_HOME="$WORK/config"
export XDG_DATA_HOME="$WORK/data"
export HOME="$WORK/home"
export QUIRE_UPDATE_BASE="http://127.0.0.1:9"
# No test reaches a package server but the one it starts.
export QUIRE_PACKAGE_REPOSITORY="${QUIRE_PACKAGE_REPOSITORY:-http://127.0.0.1:9/tlnet}"
mkdir -p "$QUIRE_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME"
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -s "$WORK/quire.log" ] && { echo "--- program output:" >&2; cat "$WORK/quire.log" >&2; }
    exit 1
}

# The serial of the shipped formats: a start that has not recorded it makes the LaTeX format
# again and waits for the engine.
format_serial() {
    local f
    f="$(dirname "$QUIRE")/texmf-wyn/formatserial"
    [ -r "$f" ] && printf '%d' "$(grep -o -m1 '[0-9][0-9]*' "$f")" || echo -1
}

# A settings store as after a first start: no tip, no reminder, no first-run help, the shipped
# formats made.
quiet_settings() {
    cat > "$QUIRE_CONFIG_HOME/HKCU.conf" <<CONF
QUIRE-CONFIG 1
["Software/Marlowe Inc/Quire6/Migration"]
"RegKeys"=dword:00000001
["Software/Marlowe Inc/Quire6/Settings"]
"FirstTime"=dword:00000001
"LastUpdate"=dword:$(printf %08x "$(date +%s)")
"FormatSerial"=dword:$(printf %08x "$(format_serial)")
${EXTRA_SETTINGS:-}
["Software/Marlowe Inc/Quire6/Tip"]
"StartUp"=dword:00000001
CONF
}

# setting KEY VALUE-NAME -> the stored line of a value in the per-user store
setting() {
    awk -v key="[\"Software/Marlowe Inc/Quire6/$1\"]" -v name="\"$2\"=" '
        $0 == key { inside = 1; next }
        /^\[/ { inside = 0 }
        inside && index($0, name) == 1 { print substr($0, length(name) + 1) }' \
        "$QUIRE_CONFIG_HOME/HKCU.conf"
}

start_quire() {
    "$QUIRE" "$@" >"$WORK/quire.log" 2>&1 &
    APP_PID=$!
    PIDS+=("$APP_PID")
}

# wait_window NAME-REGEX [SECONDS] -> prints the window id
wait_window() {
    local deadline=$((SECONDS + ${2:-20})) id
    while ((SECONDS < deadline)); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.1
    done
    return 1
}

main_window() { wait_window '^Quire' "${1:-20}"; }

# keys WINDOW KEY... : focus the window and type the keys one by one.
keys() {
    local win=$1; shift
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    for k in "$@"; do
        xdotool key --clearmodifiers "$k"
        sleep 0.3
    done
}

# wait_exit PID SECONDS -> exit status of the process, or fails when it keeps running
wait_exit() {
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "process $1 did not end within $2 s"
        sleep 0.1
    done
    wait "$1"
}

screenshot() { import -window root "$1" 2>/dev/null || true; }
