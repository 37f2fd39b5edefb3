#!/usr/bin/env bash
# Typesetting in the real program: a TEX= request on a fresh configuration
# makes the formats, typesets and ends by itself with the DVI on disk; then
# Ctrl+T in the editor typesets a LaTeX document with a cross-reference: the
# result dialog proposes Typeset Again, and the second run needs no dialog.
# A missing \input stops the engine at its file-name prompt: a name typed into
# the Output bar and Enter let the run go on.
source "$(dirname "$0")/gui_lib.sh"
shots=${SCREENSHOT_DIR:-$WORK}
docs="$WORK/docs"
mkdir -p "$docs"
latex_doc() {
    printf '%s\n' '\documentclass{article}' '\begin{document}' "$2" '\end{document}' > "$docs/$1"
}
latex_doc request.tex 'Typeset on request.'
latex_doc missing.tex '\input{absent}'
printf 'Found instead.\n' > "$docs/present.tex"
latex_doc paper.tex '\section{One}\label{one} See section~\ref{one}.'

# The request: a path relative to the folder the program was started in, no person needed.
(cd "$docs" && exec "$QUIRE" -TEX=request.tex) >"$WORK/quire.log" 2>&1 &
APP_PID=$!
PIDS+=("$APP_PID")
wait_exit "$APP_PID" 100 || fail "the TEX= request ended with status $?"
[ -s "$docs/request.dvi" ] || fail "the TEX= request left no DVI"
# The formats live in the program directory's variable tree; a start that finds them missing
# makes them before the request runs.
formats="$(dirname "$QUIRE")/texmf-var/formats/pdfetex"
for f in latex plain; do
    [ -s "$formats/$f.fmt" ] || fail "no $f.fmt in $formats"
done

# Ctrl+T on the document of the active editor.
quiet_settings
start_quire -nologo "$docs/paper.tex"
win=$(main_window) || fail "no main window"
sleep 2
xdotool windowsize "$win" 1000 700
sleep 0.5
xdotool mousemove --window "$win" 600 260 click 1
sleep 0.4
keys "$win" ctrl+t
result=$(wait_window '^Finished Typesetting!$' 60) || {
    screenshot "$shots/typeset-no-result.png"
    fail "no result dialog after Ctrl+T"
}
sleep 0.5
screenshot "$shots/typeset-result.png"
[ -s "$docs/paper.dvi" ] || fail "Ctrl+T left no DVI"
grep -q 'Output written on paper.dvi' "$docs/paper.log" || fail "the engine wrote no page"

# Return takes the proposed button, Typeset Again; that run has its references right.
touch -d '-10 seconds' "$docs/paper.log"
before=$(stat -c %Y "$docs/paper.log")
keys "$result" Return
deadline=$((SECONDS + 60))
# The engine is a child of the program until it ends; the lookup program the preview's fonts
# use and the spelling program of the editor stay running beside it.
while (($(stat -c %Y "$docs/paper.log") == before)) ||
    pgrep -l -P "$APP_PID" | grep -qvE ' (kpathsearch|ispell)$'; do
    ((SECONDS < deadline)) || fail "Typeset Again did not run the engine again"
    sleep 0.2
done
sleep 2
screenshot "$shots/typeset-second-run.png"
xdotool search --onlyvisible --name '^Finished Typesetting!$' >/dev/null 2>&1 &&
    fail "the second run still asked to typeset again"
grep -q 'Rerun to get cross-references right' "$docs/paper.log" &&
    fail "the second run did not resolve the reference"

keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"

# With the package lookup answered No once and for all, the engine waits at
# "Enter file name: " and the pane has the focus.
EXTRA_SETTINGS='["Software/Marlowe Inc/Quire6/Prompts"]
"JIT"=dword:00000000
"JIT-default"=dword:00000007'
quiet_settings
start_quire -nologo "$docs/missing.tex"
win=$(main_window) || fail "no main window"
sleep 2
xdotool mousemove --window "$win" 600 260 click 1
sleep 0.4
keys "$win" ctrl+t
sleep 5
[ -e "$docs/missing.dvi" ] && fail "the run did not stop at the missing file"
xdotool type --delay 100 'present'
keys "$win" Return
for _ in $(seq 1 300); do [ -s "$docs/missing.dvi" ] && break; sleep 0.1; done
screenshot "$shots/typeset-typed-name.png"
[ -s "$docs/missing.dvi" ] || fail "the typed file name did not reach the engine"
sleep 1
keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
echo PASS
