#!/usr/bin/env bash
# The spell checker in the real program: the background check underlines misspelled words
# after a second without typing, F5 reviews them in the "Proofer - american" dialog (Replace
# puts the chosen suggestion in, the completion message ends the check), the right-button
# menu offers near misses and replaces the word, and Add stores the word in the personal
# dictionary so that it is no longer underlined. A dictionary that does not exist is
# reported and the editor goes on without spelling.
source "$(dirname "$0")/gui_lib.sh"
quiet_settings
shots=${SCREENSHOT_DIR:-$WORK}
file="$WORK/docs/letter.tex"
mkdir -p "$WORK/docs"
printf '%s\n' 'Thiss is a tset.' > "$file"
dictionary="$XDG_DATA_HOME/Quire/ispell/ispell_american.dic"

# red_pixels PNG -> how many pixels of the squiggly underline's red the picture holds
red_pixels() {
    convert "$1" -fuzz 30% -fill black +opaque '#ff0000' -fill white -opaque '#ff0000' \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
# underline_spot PNG -> "X Y": a point on the one underlined word of the editor (the main window
# stands at 0,0), found from the red of its underline
underline_spot() {
    local box
    box=$(convert "$1" -crop 800x400+195+90 +repage -fuzz 30% -fill black +opaque '#ff0000' \
        -fill white -opaque '#ff0000' -format '%@' info: 2>/dev/null)
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
    echo $((195 + BASH_REMATCH[3] + BASH_REMATCH[1] / 2)) $((90 + BASH_REMATCH[4] - 5))
}
# press KEY... : keys to whatever window has the focus
press() {
    for k in "$@"; do
        xdotool key --clearmodifiers "$k"
        sleep 0.4
    done
}
# the text of the document as saved by Ctrl+S
saved_text() { keys "$win" ctrl+s; sleep 1; cat "$file"; }
proofer_windows() { xdotool search --onlyvisible --name '^Proofer - american$' 2>/dev/null | wc -l; }
wait_proofer() {
    local deadline=$((SECONDS + 15))
    while (($(proofer_windows) == 0)); do
        ((SECONDS < deadline)) || fail "no \"Proofer - american\" window ($1)"
        sleep 0.2
    done
    sleep 0.5
}

start_quire -nologo "$file"
win=$(main_window) || fail "no main window"
sleep 2
xdotool windowmove "$win" 0 0
xdotool windowsize "$win" 1000 700
sleep 0.5
xdotool mousemove --window "$win" 600 300 click 1
sleep 3
screenshot "$WORK/start.png"
start_red=$(red_pixels "$WORK/start.png")

# F5: "Thiss" with its near misses; the third one ("this") replaces it as "This".
keys "$win" ctrl+Home F5
wait_proofer "F5"
screenshot "$shots/spell-proofer-thiss.png"
press Down Down Return
# "tset" comes next: Close (Escape) stops the check there and leaves it.
wait_proofer "second word"
screenshot "$shots/spell-proofer-tset.png"
press Escape
wait_proofer "completion message"
screenshot "$shots/spell-complete.png"
press Return
sleep 1
(($(proofer_windows) == 0)) || fail "the Proofer windows did not close"
[ "$(saved_text)" = 'This is a tset.' ] || fail "Replace did not put This in: $(cat "$file")"

# Background check: after a second without typing only "tset" is underlined.
sleep 2.5
screenshot "$shots/spell-underline-tset.png"
tset_red=$(red_pixels "$shots/spell-underline-tset.png")
((tset_red > 20 && tset_red < start_red)) ||
    fail "underline not as expected: $start_red red pixels at first, $tset_red after F5"

# The right button on "tset": "set", "test", ...; the second one replaces it.
spot=$(underline_spot "$shots/spell-underline-tset.png") || fail "no underline to click"
xdotool mousemove $spot click 3
sleep 0.8
screenshot "$shots/spell-menu.png"
press Down Down Return
sleep 0.5
[ "$(saved_text)" = 'This is a test.' ] || fail "the menu did not replace tset: $(cat "$file")"
sleep 2.5
screenshot "$WORK/clean.png"
clean_red=$(red_pixels "$WORK/clean.png")
((clean_red < tset_red)) || fail "tset is still underlined ($clean_red red pixels)"

# A new word is underlined; Add stores it in the personal dictionary and the underline goes.
keys "$win" ctrl+End
xdotool type --delay 80 'A zorbling day.'
sleep 2.5
screenshot "$shots/spell-underline-new.png"
new_red=$(red_pixels "$shots/spell-underline-new.png")
((new_red > clean_red + 20)) || fail "zorbling is not underlined ($new_red red pixels)"
spot=$(underline_spot "$shots/spell-underline-new.png") || fail "no underline on zorbling"
xdotool mousemove $spot click 3
sleep 0.8
screenshot "$shots/spell-menu-add.png"
press Up Up Return
sleep 2.5
grep -qx 'zorbling' "$dictionary" 2>/dev/null || fail "zorbling is not in $dictionary"
screenshot "$shots/spell-added.png"
added_red=$(red_pixels "$shots/spell-added.png")
((added_red < new_red - 20)) || fail "zorbling is still underlined ($added_red red pixels)"

# F5 on a new word: the options and the dictionary editor open from the dialog, then "Add to
# Custom Dictionary" stores the word when the check ends.
keys "$win" ctrl+End Return
xdotool type --delay 80 'The flubbery cat.'
keys "$win" ctrl+Home F5
wait_proofer "F5 for flubbery"
press alt+o
options=$(wait_window '^Proofer Options$' 10) || fail "no Proofer Options dialog"
screenshot "$shots/spell-options.png"
# "Edit Custom Dictionary" (no mnemonic): below the six check boxes.
xdotool mousemove --window "$options" 100 203 click 1
wait_window '^Edit custom distionary - american$' 10 >/dev/null || fail "no dictionary editor"
screenshot "$shots/spell-dictionary-editor.png"
press Escape
sleep 0.5
press Escape
sleep 0.5
(($(xdotool search --onlyvisible --name '^Proofer Options$' 2>/dev/null | wc -l) == 0)) ||
    fail "the options dialog did not close"
press alt+a
wait_proofer "completion message after Add"
press Return
sleep 1
grep -qx 'flubbery' "$dictionary" || fail "Add to Custom Dictionary did not store flubbery"
sleep 2
screenshot "$shots/spell-added-dialog.png"
dialog_red=$(red_pixels "$shots/spell-added-dialog.png")
((dialog_red <= added_red + 5)) || fail "flubbery is still underlined ($dialog_red red pixels)"

keys "$win" ctrl+s alt+f x
sleep 1
wait_exit "$APP_PID" 15 || fail "exit status $?"

# An unknown dictionary (a document of a new project, which takes the default list): the
# message, then the editor keeps working without spelling.
EXTRA_SETTINGS='"IspellHash"="klingon"' quiet_settings
other="$WORK/other/note.tex"
mkdir -p "$WORK/other"
printf '%s\n' 'Anothr line.' > "$other"
# message_boxes -> visible windows titled "Quire" other than the main window
message_boxes() { xdotool search --onlyvisible --name '^Quire$' 2>/dev/null | grep -vx "$win" | wc -l; }
start_quire -nologo "$other"
win=$(main_window) || fail "no main window (unknown dictionary)"
sleep 2
xdotool mousemove --window "$win" 600 300 click 1
deadline=$((SECONDS + 15))
while (($(message_boxes) == 0)); do
    ((SECONDS < deadline)) || fail "no message about the missing dictionary"
    sleep 0.2
done
sleep 0.5
screenshot "$shots/spell-unknown-dictionary.png"
press Return
sleep 0.5
keys "$win" ctrl+End
xdotool type --delay 80 'Still typing.'
sleep 2.5
(($(message_boxes) == 0)) || fail "the message came again"
keys "$win" ctrl+s
sleep 1
grep -q 'Still typing.' "$other" || fail "the editor did not go on: $(cat "$other")"
keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
echo PASS
