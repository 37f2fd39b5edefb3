#!/usr/bin/env bash
# A damaged settings file is reported and kept aside, and start-up goes on; a
# command-line error that ends start-up ends the process after its message.
source "$(dirname "$0")/gui_lib.sh"
printf 'QUIRE-CONFIG 1\n["Software/x"]\n"broken\n' > "$QUIRE_CONFIG_HOME/HKCU.conf"

start_quire -nologo
box=$(wait_window '^Quire$' 20) || fail "no message about the damaged store"
sleep 0.5
keys "$box" Return
ls "$QUIRE_CONFIG_HOME"/HKCU.conf.damaged-* >/dev/null 2>&1 || fail "damaged file not kept aside"
grep -q broken "$QUIRE_CONFIG_HOME"/HKCU.conf.damaged-* || fail "damaged file lost its content"
kill -9 "$APP_PID" 2>/dev/null
wait "$APP_PID" 2>/dev/null

quiet_settings
start_quire -TEXMODE=
box=$(wait_window '^Quire$' 40) || fail "no message for a bare TEXMODE="
sleep 0.5
keys "$box" Return
status=0
wait_exit "$APP_PID" 10 || status=$?
[ "$status" -ne 0 ] || fail "start-up error ended with status 0"
xdotool search --onlyvisible --name '^Quire' >/dev/null 2>&1 && fail "a window stayed open"

# A print request for a file that cannot be printed says so, ends, and leaves
# the stored window placement alone.
EXTRA_SETTINGS='["Software/Marlowe Inc/Quire6/Window"]
"Left"=dword:00000011' quiet_settings
start_quire "-PRINT=$WORK/missing.dvi"
box=$(wait_window '^Quire$' 20) || fail "no message for an unprintable file"
sleep 0.5
keys "$box" Return
wait_exit "$APP_PID" 15 || fail "print request ended with status $?"
[ "$(setting Window Left)" = "dword:00000011" ] || fail "a print start overwrote the placement"
echo PASS
