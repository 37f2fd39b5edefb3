#!/usr/bin/env bash
# Time from starting quirev6 (-NOLOGO, no tip, no reminder) until its main
# window is mapped and the program answers a second start (its event loop is
# idle and serving), over several runs. Needs an X display (xvfb-run).
# usage: bench/startup_time.sh build/quire/quirev6 [runs]
set -u
QUIRE=${1:?path of quirev6}
RUNS=${2:-7}
WORK=$(mktemp -d /tmp/quirebenchXXXXXX)
trap 'rm -rf "$WORK"' EXIT
export QUIRE_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" HOME="$WORK/home"
mkdir -p "$QUIRE_CONFIG_HOME" "$HOME"
times=()
visible=()
for ((i = 0; i < RUNS; i++)); do
    printf 'QUIRE-CONFIG 1\n["Software/Marlowe Inc/Quire6/Migration"]\n"RegKeys"=dword:00000001\n["Software/Marlowe Inc/Quire6/Settings"]\n"FirstTime"=dword:00000001\n"FormatSerial"=dword:00000001\n"LastUpdate"=dword:%08x\n["Software/Marlowe Inc/Quire6/Tip"]\n"StartUp"=dword:00000001\n' "$(date +%s)" >"$QUIRE_CONFIG_HOME/HKCU.conf"
    t0=$(date +%s%N)
    "$QUIRE" -NOLOGO >/dev/null 2>&1 &
    pid=$!
    deadline=$((SECONDS + 30))
    until xdotool search --onlyvisible --name '^Quire' >/dev/null 2>&1; do
        ((SECONDS < deadline)) || { echo "no window within 30 s" >&2; exit 1; }
        sleep 0.005
    done
    tv=$(date +%s%N)
    # A second start is answered from the running program's event loop.
    "$QUIRE" >/dev/null 2>&1
    t1=$(date +%s%N)
    visible+=($(((tv - t0) / 1000000)))
    times+=($(((t1 - t0) / 1000000)))
    kill "$pid"; wait "$pid" 2>/dev/null
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
vsorted=($(printf '%s\n' "${visible[@]}" | sort -n))
echo "start to visible main window (ms): ${visible[*]}; median ${vsorted[$((RUNS / 2))]} ms"
echo "start to idle main window answering a second start (ms): ${times[*]}; median ${sorted[$((RUNS / 2))]} ms"
