#!/usr/bin/env bash
# The TeX editor in the real program: a file named on the command line opens
# coloured, typing \be offers the command completion list, Ctrl+] selects the
# partner of a brace, Ctrl+S saves, and a change made by another program is
# offered for reloading when the editor gets the focus back.
source "$(dirname "$0")/gui_lib.sh"
quiet_settings
shots=${SCREENSHOT_DIR:-$WORK}
file="$WORK/docs/paper.tex"
mkdir -p "$WORK/docs"
printf '%s\n' '\documentclass{article}' '\begin{document}' 'a {b \{ c} d' '\end{document}' > "$file"

# quire_windows -> how many visible windows are titled exactly "Quire" (frame and dialogs)
quire_windows() { xdotool search --onlyvisible --name '^Quire$' 2>/dev/null | wc -l; }
# click X Y : a left click at a point of the main window
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.4; }

start_quire -nologo "$file"
win=$(main_window) || fail "no main window"
sleep 2
xdotool windowsize "$win" 1000 700
sleep 0.5
click 600 260                     # into the editor

# Completion: at the end of the text, "\be" lists \begin, \begingroup, \begin{, ...
keys "$win" ctrl+End Return
xdotool type --delay 120 '\be'
sleep 0.8
screenshot "$shots/editor-completion.png"
keys "$win" Down Down Return      # the third entry, "\begin{"
keys "$win" Escape

# Match brace: the caret before the "{" of "a {b \{ c} d"; the partner skips the escaped brace.
keys "$win" ctrl+Home Down Down Right Right ctrl+bracketright
screenshot "$shots/editor-match-brace.png"
xdotool type 'X'                  # replaces the selected partner
keys "$win" ctrl+s
sleep 1
grep -qx 'a {b \\{ cX d' "$file" || fail "Ctrl+] did not select the partner brace: $(sed -n 3p "$file")"
grep -qx '\\begin{' "$file" || fail "the completion list did not insert \\begin{: $(tail -n 1 "$file")"

# Another program changes the file; the question comes when the editor is focused again.
echo '% added outside' >> "$file"
touch -d '+5 seconds' "$file"
keys "$win" alt+v p               # View > Output: show the Output bar
keys "$win" Escape
before=$(quire_windows)
click 600 600                     # into the Output bar
click 600 260                     # back into the editor
deadline=$((SECONDS + 10))
while (($(quire_windows) <= before)); do
    ((SECONDS < deadline)) || fail "no question about the outside change"
    sleep 0.2
done
screenshot "$shots/editor-external-change.png"
keys "$win" Return                # Yes: load the changed file
sleep 1
(($(quire_windows) == before)) || fail "the question did not close"
keys "$win" ctrl+End
xdotool type 'Z'
keys "$win" ctrl+s
sleep 1
# Saved after the reload: the line added outside is kept, followed by the new text.
[ "$(tail -n 2 "$file" | tr '\n' '|')" = '% added outside|Z|' ] ||
    fail "the changed file was not reloaded: $(tail -n 2 "$file")"

keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
echo PASS
