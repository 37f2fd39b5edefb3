#!/usr/bin/env bash
# Nothing typed is lost: text typed into a file and never saved survives kill -9 of the
# program. The next start asks once, Yes brings the text back as an unsaved change of the
# file (even when another program changed the file since), Ctrl+S writes it; after that save
# and a normal exit the next start asks nothing. Closing without saving and answering No drop
# the copies.
source "$(dirname "$0")/gui_lib.sh"
quiet_settings
shots=${SCREENSHOT_DIR:-$WORK}
export QUIRE_RECOVERY_SECONDS=1
file="$WORK/docs/paper.tex"
mkdir -p "$WORK/docs"
printf '%s\n' '\documentclass{article}' '\begin{document}' 'Saved text.' '\end{document}' > "$file"
cp "$file" "$WORK/original.tex"

# quire_windows -> how many visible windows are titled exactly "Quire" (frame and dialogs)
quire_windows() { xdotool search --onlyvisible --name '^Quire$' 2>/dev/null | wc -l; }
recovery_texts() { find "$XDG_DATA_HOME" -path '*/Recovery/*' -name '*.text' 2>/dev/null; }

start_quire -nologo "$file"
win=$(main_window) || fail "no main window"
sleep 2
xdotool windowsize "$win" 1000 700
sleep 0.5
xdotool mousemove --window "$win" 600 260 click 1
sleep 0.4
keys "$win" ctrl+End
xdotool type --delay 60 'Typed, never saved.'

deadline=$((SECONDS + 30))
until recovery_texts | xargs -r grep -l 'Typed, never saved.' | grep -q .; do
    ((SECONDS < deadline)) || { screenshot "$shots/recovery-no-copy.png"; fail "no recovery copy holds the typed text: $(recovery_texts | xargs -r cat)"; }
    sleep 0.2
done
kill -9 "$APP_PID"
wait "$APP_PID" 2>/dev/null
cmp -s "$file" "$WORK/original.tex" || fail "the user's file was written before a save"
folder=$(dirname "$(recovery_texts | head -n 1)")
[ "$(stat -c %a "$folder")" = 700 ] || fail "the recovery folder is readable by others"
# Another program changes the file meanwhile: the copy's text is still what comes back.
echo '% changed by another program' >> "$file"
cp "$file" "$WORK/outside.tex"

# The next start (no file named) asks about the copy.
start_quire -nologo
deadline=$((SECONDS + 30))
while (($(quire_windows) < 2)); do
    ((SECONDS < deadline)) || fail "no question about the kept changes"
    sleep 0.2
done
sleep 0.5
screenshot "$shots/recovery-question.png"
keys "$(xdotool search --onlyvisible --name '^Quire$' | tail -n 1)" Return   # Yes
win=$(main_window) || fail "no main window"
sleep 1
(($(quire_windows) == 1)) || fail "the question did not close"
cmp -s "$file" "$WORK/outside.tex" || fail "restoring wrote the user's file"
screenshot "$shots/recovery-restored.png"
keys "$win" ctrl+s
sleep 1
expected=$(printf '%s\n' '\documentclass{article}' '\begin{document}' 'Saved text.' \
    '\end{document}' 'Typed, never saved.')
[ "$(cat "$file")" = "$expected" ] || fail "the restored text was not saved: $(cat "$file")"
[ -z "$(recovery_texts)" ] || fail "a copy was left after saving: $(recovery_texts)"

keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"

saved=$(cat "$file")

# type_and_wait_for_copy TEXT : types TEXT at the end of the open file and waits for its copy
type_and_wait_for_copy() {
    win=$(main_window) || fail "no main window"
    sleep 2
    xdotool mousemove --window "$win" 600 260 click 1
    sleep 0.4
    keys "$win" ctrl+End
    xdotool type --delay 60 "$1"
    local deadline=$((SECONDS + 30))
    until recovery_texts | xargs -r grep -l "$1" | grep -q .; do
        ((SECONDS < deadline)) || fail "no recovery copy holds $1"
        sleep 0.2
    done
}

# A normal exit left nothing to offer. Closing the file without saving drops its copy.
start_quire -nologo "$file"
type_and_wait_for_copy 'Closed unsaved.'
(($(quire_windows) == 1)) || { screenshot "$shots/recovery-unexpected.png"; fail "a question after a normal exit"; }
keys "$win" alt+f c
sleep 1
screenshot "$shots/recovery-close.png"
keys "$win" alt+n                 # No: do not save
sleep 1
[ -z "$(recovery_texts)" ] || fail "a copy was left after closing without saving"
keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"

# No to the question discards the copies: the start after that asks nothing.
start_quire -nologo "$file"
type_and_wait_for_copy 'Discarded.'
kill -9 "$APP_PID"
wait "$APP_PID" 2>/dev/null
start_quire -nologo
deadline=$((SECONDS + 30))
while (($(quire_windows) < 2)); do
    ((SECONDS < deadline)) || fail "no question about the kept changes"
    sleep 0.2
done
sleep 0.5
keys "$(xdotool search --onlyvisible --name '^Quire$' | tail -n 1)" alt+n   # No
sleep 1
[ -z "$(recovery_texts)" ] || fail "No left the copies: $(recovery_texts)"
win=$(main_window) || fail "no main window"
keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
[ "$(cat "$file")" = "$saved" ] || fail "the user's file changed: $(cat "$file")"

start_quire -nologo
win=$(main_window) || fail "no main window"
sleep 3
(($(quire_windows) == 1)) || fail "a question after the copies were discarded"
keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
echo PASS
