#!/usr/bin/env bash
# A second start while one runs activates the first window and ends at once,
# its file arguments dropped.
source "$(dirname "$0")/gui_lib.sh"
quiet_settings
echo '\relax' > "$WORK/second.tex"

start_quire -nologo
first=$APP_PID
win=$(main_window) || fail "no main window"
sleep 1

t0=$(date +%s%N)
"$QUIRE" "$WORK/second.tex" >"$WORK/second.log" 2>&1
status=$?
t1=$(date +%s%N)
ms=$(((t1 - t0) / 1000000))
echo "second start ended after $ms ms with status $status"
[ "$status" -eq 0 ] || fail "second start exited with $status"
[ "$ms" -lt 1000 ] || fail "second start took $ms ms"
kill -0 "$first" 2>/dev/null || fail "the first program ended"
sleep 1
xdotool search --name 'second.tex' >/dev/null 2>&1 && fail "the second start's file was opened"

keys "$win" alt+f x
wait_exit "$first" 15 || fail "exit status $?"
echo PASS
