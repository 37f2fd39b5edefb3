#!/usr/bin/env bash
# The preview in the real program: Ctrl+T on a LaTeX document of four pages
# opens its preview on page 1 at the page-width zoom; Next Page, Zoom Up and
# Zoom Down change the status panes; the editor's F8 on a line of page 3 shows
# page 3; a Ctrl+click on page 2 puts the editor on the source line of that
# page; typesetting again reloads the preview on the page it showed.
# The preview writes its status panes to QUIRE_PREVIEW_TRACE, which the steps read.
source "$(dirname "$0")/gui_lib.sh"
shots=${SCREENSHOT_DIR:-$WORK}
docs="$WORK/docs"
mkdir -p "$docs"
export QUIRE_PREVIEW_TRACE="$WORK/preview.trace"
: > "$QUIRE_PREVIEW_TRACE"
words() {
    local out="" i
    for i in $(seq 1 40); do out+="$1 words fill this page line after line. "; done
    printf '%s' "$out"
}
{
    printf '%s\n' '\documentclass{article}' '\begin{document}'
    printf '%s\n' "$(words First)" '\newpage' "$(words Second)" '\newpage'
    printf '%s\n' "$(words Third)" '\newpage' "$(words Fourth)" '\end{document}'
} > "$docs/paper.tex"                # source lines 3, 5, 7 and 9 make pages 1 to 4

# wait_trace REGEX [SECONDS] [MIN-COUNT]: until at least MIN-COUNT trace lines match
wait_trace() {
    local deadline=$((SECONDS + ${2:-20}))
    while (($(grep -cE "$1" "$QUIRE_PREVIEW_TRACE") < ${3:-1})); do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}
status() { grep '^status: ' "$QUIRE_PREVIEW_TRACE" | tail -n 1 | cut -c9-; }
# expect_status REGEX WHAT: waits for the last status line to match
expect_status() {
    local deadline=$((SECONDS + 10))
    until status | grep -qE "$1"; do
        ((SECONDS < deadline)) || {
            screenshot "$shots/preview-failed.png"
            fail "$2: status is '$(status)', expected /$1/"
        }
        sleep 0.2
    done
}
dpi() { status | sed -E 's/.*\|([0-9]+) DPI\|.*/\1/'; }
canvas() { grep '^canvas: ' "$QUIRE_PREVIEW_TRACE" | tail -n 1 | cut -c9-; }

quiet_settings
start_quire -nologo "$docs/paper.tex"
win=$(main_window) || fail "no main window"
sleep 2
xdotool windowsize "$win" 1000 700
sleep 0.5
xdotool mousemove --window "$win" 600 300 click 1
sleep 0.4
keys "$win" ctrl+t
wait_trace '^loaded: page 1 of 4$' 90 || {
    screenshot "$shots/preview-not-opened.png"
    fail "Ctrl+T did not open the preview"
}
expect_status '^TeXPage 1\|Page 1 of 4\|[0-9]+ DPI\|[0-9]+%$' "the first view"
sleep 1.5                            # the window settles and the graphics timer fires
screenshot "$shots/preview-opened.png"
# The default zoom fits the page width (8.5 in) into the window less 40 pixels.
read -r _ _ width _ <<<"$(canvas)"
zoom=$(dpi)
fit=$(((width - 40) * 100 / 850))
((zoom >= fit - 3 && zoom <= fit + 3)) || fail "default zoom $zoom DPI, page width of $width pixels is $fit"

keys "$win" alt+v g n                # View > Go To > Next Page
expect_status "^TeXPage 2\|Page 2 of 4\|$zoom DPI\|" "Next Page"
keys "$win" alt+v z u                # View > Zoom > Zoom Up
up=$((zoom + (zoom - 1) % 30 + 1)); ((up > 300)) && up=300
expect_status "^TeXPage 2\|Page 2 of 4\|$up DPI\|" "Zoom Up from $zoom"
keys "$win" alt+v z d                # View > Zoom > Zoom Down
down=$((up - (up - 1) % 30 - 1)); ((down < 30)) && down=30
expect_status "^TeXPage 2\|Page 2 of 4\|$down DPI\|" "Zoom Down from $up"
screenshot "$shots/preview-zoomed.png"

# The editor's Goto Typeset DVI (F8) on line 7 shows page 3.
xdotool mousemove --window "$win" 240 83 click 1   # the editor's tab
sleep 0.5
xdotool mousemove --window "$win" 600 300 click 1  # into its text
sleep 0.4
keys "$win" ctrl+g                   # Go To TeX Line: the long lines wrap, so no arrow keys
xdotool type --delay 100 '7'
keys "$win" Return
sleep 0.5
keys "$win" F8
expect_status '^TeXPage 3\|Page 3 of 4\|' "F8 in the editor on line 7"
sleep 1.5
screenshot "$shots/preview-goto-dvi.png"

# A Ctrl+click on the text of page 2 moves the editor to line 5.
keys "$win" alt+v g p                # View > Go To > Previous Page
expect_status '^TeXPage 2\|Page 2 of 4\|' "Previous Page"
sleep 1
read -r cx cy _ _ <<<"$(canvas)"
zoom=$(dpi)
x=$((cx + 20 + zoom * 25 / 10)); y=$((cy + 20 + zoom * 22 / 10))
xdotool mousemove "$x" "$y"
sleep 0.3
xdotool keydown ctrl click 1 keyup ctrl
wait_trace '^source: .*paper\.tex:5$' 10 || {
    screenshot "$shots/preview-ctrl-click.png"
    fail "Ctrl+click at $x,$y on page 2 did not go to line 5: $(grep '^source' "$QUIRE_PREVIEW_TRACE")"
}
sleep 0.5
xdotool type 'X'
keys "$win" ctrl+s
sleep 1
screenshot "$shots/preview-ctrl-click.png"
[ "$(grep -n '^X' "$docs/paper.tex" | cut -d: -f1)" = 5 ] ||
    fail "the editor caret was not at the start of line 5"

# Typesetting the edited document again reloads the preview, still on page 2.
keys "$win" ctrl+t
wait_trace '^loaded: ' 90 2 || fail "the preview was not reloaded after the second run"
grep '^loaded: ' "$QUIRE_PREVIEW_TRACE" | tail -n 1 | grep -qx 'loaded: page 2 of 4' ||
    fail "the reload did not keep page 2: $(grep '^loaded: ' "$QUIRE_PREVIEW_TRACE" | tail -n 1)"
expect_status '^TeXPage 2\|Page 2 of 4\|' "after the reload"
sleep 1.5
screenshot "$shots/preview-reloaded.png"

keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
echo PASS
