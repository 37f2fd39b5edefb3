#!/usr/bin/env bash
# The Quire Helper in the real program: opened from the Help menu with its buttons hidden, the
# palettes chosen from its menu and through its palette-switch buttons, a click inserting at
# the editor's caret (the caret then stands where the button's marker was); with no editor
# open a click puts the text on the clipboard without the marker. The helper's place is
# stored when the program ends, and a stored place off every display is not used.
source "$(dirname "$0")/gui_lib.sh"
quiet_settings
shots=${SCREENSHOT_DIR:-$WORK}
file="$WORK/doc.tex"
printf '%s\n' '\documentclass{article}' '\begin{document}' 'X' '\end{document}' > "$file"

# Button grid of the helper: a button is its 24 x 24 picture + 7 wide and + 3 + 6 high; the
# grid starts under the menu bar (24 pixels in the test session's theme).
menu_bar=24
button_w=31
button_h=33
# click_button INDEX COLUMNS [CELL-WIDTH]: a click in the middle of button INDEX. The helper
# floats over the main window under a window manager; this X server has none, so the test
# raises it after the editor took the focus.
click_button() {
    local w=${3:-$button_w}
    xdotool windowraise "$helper"
    xdotool mousemove --window "$helper" $((($1 % $2) * w + w / 2)) \
        $((menu_bar + ($1 / $2) * button_h + button_h / 2)) click 1
    sleep 0.8
}
# wait_title TEXT: the helper's title becomes TEXT
wait_title() {
    local deadline=$((SECONDS + 10))
    while [ "$(xdotool getwindowname "$helper" 2>/dev/null)" != "$1" ]; do
        ((SECONDS < deadline)) || fail "helper title \"$(xdotool getwindowname "$helper")\", not \"$1\""
        sleep 0.2
    done
}
open_helper() {
    # Help: Help Topics, Keyboard commands, LaTeX Guide, LaTeX Packages, Quire Quick Start,
    # Quire Helper.
    keys "$win" alt+h Home Down Down Down Down Down Return
    helper=$(wait_window '^Quire Helper' 10) || fail "Help > Quire Helper opened no window"
    sleep 0.5
}
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
settle() {
    local deadline=$((SECONDS + 120)) quiet=0
    while ((quiet < 6)); do
        ((SECONDS < deadline)) || fail "the program kept running child processes"
        if pgrep -P "$APP_PID" >/dev/null; then quiet=0; else quiet=$((quiet + 1)); fi
        sleep 0.5
    done
}

start_quire -nologo "$file"
win=$(main_window 60) || fail "no main window"
sleep 2
xdotool windowmove "$win" 0 0
xdotool windowsize "$win" 1000 700
settle
xdotool mousemove --window "$win" 600 400 click 1
sleep 0.5
keys "$win" ctrl+Home Down Down End

open_helper
[ "$(xdotool getwindowname "$helper")" = "Quire Helper" ] || fail "the helper opened with a palette"
eval "$(xdotool getwindowgeometry --shell "$helper")"
[ "$X,$Y" = "200,150" ] || fail "the helper opened at $X,$Y, not beside the main window"
screenshot "$shots/helper-opened.png"

# Symbols > Greek letters; the first button of every palette leads to the overview, whose
# sixth button leads to the accents.
keys "$helper" alt+s Return
wait_title "Quire Helper - Greek letters"
screenshot "$shots/helper-greek.png"
click_button 0 8
wait_title "Quire Helper - Overview"
screenshot "$shots/helper-overview.png"
click_button 5 7
wait_title "Quire Helper - Accents"
screenshot "$shots/helper-accents.png"
# \hat{} goes in at the caret, which stands inside the braces: x typed next lands there.
click_button 1 8
keys "$win" x End
keys "$helper" alt+s Return
wait_title "Quire Helper - Greek letters"
click_button 1 8
screenshot "$shots/helper-inserted.png"
keys "$win" ctrl+s
sleep 1
[ "$(sed -n 3p "$file")" = 'X\hat{x}\alpha' ] ||
    fail "the helper inserted wrongly: $(sed -n 3p "$file")"

# Without an editor the text goes to the clipboard, the caret marker taken out.
keys "$win" alt+f c
sleep 1
click_button 1 8
[ "$(clipboard)" = '\alpha' ] || fail "clipboard holds \"$(clipboard)\", not \\alpha"
keys "$helper" alt+s Down Down Down Down Down Return
wait_title "Quire Helper - Accents"
click_button 1 8
[ "$(clipboard)" = '\hat{}' ] || fail "clipboard holds \"$(clipboard)\", not \\hat{}"
keys "$helper" alt+l Return
wait_title "Quire Helper - Environments"
screenshot "$shots/helper-environments.png"
click_button 1 4 95
expected=$(printf '%s\n' '\begin{itemize}' '  \item ' '\end{itemize}')
[ "$(clipboard)" = "$expected" ] || fail "clipboard holds \"$(clipboard)\" for itemize"

# The place is stored when the program ends.
xdotool windowmove "$helper" 300 220
sleep 0.5
keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
[ "$(setting HelperWindow Left)" = "dword:0000012c" ] && [ "$(setting HelperWindow Top)" = "dword:000000dc" ] ||
    fail "the helper's place was stored as $(setting HelperWindow Left),$(setting HelperWindow Top)"

# A stored place off every display gives way to the place beside the main window.
sed -i 's/^"Left"=dword:0000012c/"Left"=dword:00001388/; s/^"Top"=dword:000000dc/"Top"=dword:00000fa0/' \
    "$QUIRE_CONFIG_HOME/HKCU.conf"
start_quire -nologo
win=$(main_window 60) || fail "no main window after the restart"
sleep 2
xdotool windowmove "$win" 0 0
settle
open_helper
eval "$(xdotool getwindowgeometry --shell "$helper")"
[ "$X,$Y" = "200,150" ] || fail "the helper opened at $X,$Y from a place off the screen"
screenshot "$shots/helper-reopened.png"
keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
echo PASS
