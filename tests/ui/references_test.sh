#!/usr/bin/env bash
# References and citations in the real program, on a document split into two chapters with
# \include and typeset by latex: Edit > Insert Reference lists the labels of both chapters
# (read through the \@input lines of the main .aux file) and puts the chosen one in as
# \ref{...}; a click on an existing \cite{key} opens "Select citation" on that key and the
# chosen key replaces it. Without an .aux file Insert Cite says so and inserts nothing.
source "$(dirname "$0")/gui_lib.sh"
quiet_settings
shots=${SCREENSHOT_DIR:-$WORK}
docs="$WORK/docs"
file="$docs/book.tex"
mkdir -p "$docs/parts"
printf '%s\n' '\documentclass{report}' '\begin{document}' '\cite{lamport}' '\include{intro}' \
    '\include{parts/results}' '\end{document}' > "$file"
printf '%s\n' '\chapter{Introduction}\label{ch:intro}' '\section{Aims}\label{sec:aims}' \
    'See~\ref{fig:plot} and \cite{knuth84}.' > "$docs/intro.tex"
printf '%s\n' '\chapter{Results}\label{ch:results}' \
    '\begin{figure}\caption{A plot}\label{fig:plot}\end{figure}' \
    '\begin{thebibliography}{9}' '\bibitem{knuth84} D. Knuth, The TeXbook.' \
    '\bibitem[Lam94]{lamport} L. Lamport, LaTeX.' '\end{thebibliography}' > "$docs/parts/results.tex"
(cd "$docs" && latex -interaction=nonstopmode -halt-on-error book.tex >/dev/null 2>&1) ||
    fail "latex could not typeset the test document"
[ -f "$docs/parts/results.aux" ] || fail "latex wrote no chapter .aux file"

# press KEY... : keys to whatever window has the focus
press() {
    for k in "$@"; do
        xdotool key --clearmodifiers "$k"
        sleep 0.4
    done
}
# wait_dialog TITLE -> waits for a visible window of that title
wait_dialog() {
    wait_window "^$1\$" 10 >/dev/null || fail "no \"$1\" window"
    sleep 0.8
}
# no_window TITLE -> fails while a window of that title shows
no_window() {
    local deadline=$((SECONDS + 5))
    while xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "\"$1\" did not close"
        sleep 0.2
    done
}
# quire_windows -> how many visible windows are titled exactly "Quire" (frame and dialogs)
quire_windows() { xdotool search --onlyvisible --name '^Quire$' 2>/dev/null | wc -l; }
# settle -> waits until the program has run no child process for a while (a first start makes
# the formats, and keys typed meanwhile would be lost)
settle() {
    local deadline=$((SECONDS + 120)) quiet=0
    while ((quiet < 6)); do
        ((SECONDS < deadline)) || fail "the program kept running child processes"
        if pgrep -P "$APP_PID" >/dev/null; then quiet=0; else quiet=$((quiet + 1)); fi
        sleep 0.5
    done
}
# the text of the document as saved by Ctrl+S
saved_text() { keys "$win" ctrl+s; sleep 1; cat "$file"; }
# Edit menu: the last two items are Insert Reference and Insert Cite.
insert_reference() { keys "$win" alt+e End Up Return; }
insert_cite() { keys "$win" alt+e End Return; }

start_quire -nologo "$file"
win=$(main_window) || fail "no main window"
sleep 2
xdotool windowmove "$win" 0 0
xdotool windowsize "$win" 1000 700
settle
xdotool mousemove --window "$win" 600 400 click 1
sleep 1

# Insert Reference at the end of the \begin{document} line: the labels of both chapters in
# label order (ch:intro, ch:results, fig:plot, sec:aims); the third one comes from the second
# chapter, the fourth from the first.
keys "$win" ctrl+Home Down End Return
insert_reference
wait_dialog "Select reference"
screenshot "$shots/references-list.png"
press Down Down
screenshot "$shots/references-chosen.png"
press Return
no_window "Select reference"
screenshot "$shots/references-after.png"
keys "$win" space
# The second time the list is sorted by page first (a click on the "Page" heading): the row
# after ch:intro is then sec:aims, of the same page.
insert_reference
wait_dialog "Select reference"
dialog=$(wait_window '^Select reference$')
eval "$(xdotool getwindowgeometry --shell "$dialog")"
unit=$(((WIDTH - 16 - 16) / 8))
xdotool mousemove --window "$dialog" $((8 + unit * 7 / 2)) 18 click 1
sleep 0.8
screenshot "$shots/references-by-page.png"
press Down Return
no_window "Select reference"
[ "$(saved_text | sed -n 3p)" = '\ref{fig:plot} \ref{sec:aims}' ] ||
    fail "Insert Reference did not insert the chosen labels: $(sed -n 3p "$file")"

# A click on the \cite of line 4 opens the citation list on its key (lamport, the second
# row); the first row replaces it.
xdotool mousemove --window "$win" 262 158 click 1
wait_dialog "Select citation"
screenshot "$shots/references-cite-click.png"
press Up Return
no_window "Select citation"
[ "$(saved_text | sed -n 4p)" = '\cite{knuth84}' ] ||
    fail "the click on \\cite did not replace the key: $(sed -n 4p "$file")"

# Without the .aux file Insert Cite says which file is missing and inserts nothing.
mv "$docs/book.aux" "$docs/book.aux.away"
before=$(quire_windows)
keys "$win" ctrl+End
insert_cite
deadline=$((SECONDS + 10))
while (($(quire_windows) <= before)); do
    ((SECONDS < deadline)) || fail "no message about the missing .aux file"
    sleep 0.2
done
screenshot "$shots/references-no-aux.png"
press Return
sleep 0.5
[ "$(saved_text | tail -n 1)" = '\end{document}' ] ||
    fail "something was inserted without an .aux file: $(tail -n 1 "$file")"

keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
echo PASS
