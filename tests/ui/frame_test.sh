#!/usr/bin/env bash
# The main frame starts, both bars toggle, quitting saves the settings and a
# restart reads them back.
source "$(dirname "$0")/gui_lib.sh"
quiet_settings

# A first start writes what the program keeps between runs (the map list among
# them) and may say so in the Output bar; the bars are tried from the second on.
start_quire -nologo
win=$(main_window) || fail "no main window"
# With no stored placement the window takes most of the screen (the X server's is 1280x1024).
sleep 1
read -r w h < <(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
((w >= 1000 && h >= 800)) || fail "a first start opens a ${w}x${h} window"
echo "first start: ${w}x${h}"
keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
quiet_settings

t0=$(date +%s%N)
start_quire -nologo
win=$(main_window) || fail "no main window"
t1=$(date +%s%N)
echo "main window visible after $(((t1 - t0) / 1000000)) ms"
sleep 1
xdotool windowsize "$win" 900 600
xdotool windowmove "$win" 60 40
sleep 0.5
keys "$win" alt+v p          # View > Output: show the Output bar
keys "$win" alt+v w          # View > Workspace: hide the workspace bar
sleep 0.5
screenshot "${SCREENSHOT_DIR:-$WORK}/frame-bars.png"
keys "$win" alt+f x          # File > Exit
wait_exit "$APP_PID" 15 || fail "exit status $?"

[ "$(setting Settings ShowWorkspace)" = "dword:00000000" ] || fail "workspace bar state not saved"
[ -n "$(setting Output sizeHorzCY)" ] || fail "Output bar size not saved"
[ "$(setting Window Left)" = "dword:0000003c" ] || fail "window left not saved: $(setting Window Left)"
[ "$(setting Window Right)" = "dword:000003c0" ] || fail "window right not saved: $(setting Window Right)"
[ "$(setting Settings MRU)" = "dword:00000004" ] || fail "bulk settings not saved"

# A restart reads it all back: same place, workspace bar still hidden.
start_quire -nologo
win=$(main_window) || fail "no main window after restart"
sleep 1
geometry=$(xdotool getwindowgeometry "$win")
echo "$geometry" | grep -q "Geometry: 900x600" || fail "size not restored: $geometry"
keys "$win" alt+v w          # show the workspace bar again
keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
[ "$(setting Settings ShowWorkspace)" = "dword:00000001" ] || fail "workspace bar state not saved again"
echo PASS
