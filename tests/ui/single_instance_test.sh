#!/usr/bin/env bash
# A second start while one runs activates the first window and ends at once;
# the file it names (relative to its own folder) opens in the first program.
source "$(dirname "$0")/gui_lib.sh"
quiet_settings
mkdir -p "$WORK/other folder"
printf '%s\n' 'Handed over.' '\bye' > "$WORK/other folder/b.tex"
(cd "$WORK/other folder" && tex -interaction=batchmode b.tex >/dev/null 2>&1) || fail "tex failed"
export QUIRE_PREVIEW_TRACE="$WORK/preview.trace"
: > "$QUIRE_PREVIEW_TRACE"

start_quire -nologo
first=$APP_PID
win=$(main_window) || fail "no main window"
sleep 1

t0=$(date +%s%N)
(cd "$WORK/other folder" && "$QUIRE" b.tex b.dvi >"$WORK/second.log" 2>&1)
status=$?
t1=$(date +%s%N)
ms=$(((t1 - t0) / 1000000))
echo "second start ended after $ms ms with status $status"
[ "$status" -eq 0 ] || fail "second start exited with $status"
kill -0 "$first" 2>/dev/null || fail "the first program ended"
# The files the second start named open in the first program (the preview of the DVI file
# says so; the editor shows b.tex).
deadline=$((SECONDS + 30))
until grep -q '^loaded: page 1 of 1$' "$QUIRE_PREVIEW_TRACE"; do
    ((SECONDS < deadline)) || { screenshot "${SCREENSHOT_DIR:-$WORK}/second-start.png"; fail "b.dvi did not open in the first program"; }
    sleep 0.2
done
sleep 1
screenshot "${SCREENSHOT_DIR:-$WORK}/second-start.png"

keys "$win" alt+f x
wait_exit "$first" 15 || fail "exit status $?"
echo PASS
