#!/usr/bin/env bash
# New files from templates and the user's own tools in the real program.
# Ctrl+N names a file in a folder that does not exist yet; Yes creates it, the
# article template is copied and opened, and typesets. Save As "New-File"
# Template puts the document among the user's templates, where the next
# Ctrl+N finds it; Explore Templates hands the folder to the desktop, and
# Browse fills the dialog from the save dialog. A tool added through Configure
# Tools appears in the Tools menu and runs on the active document (in a folder
# with a blank) with its output in the Output bar; so does Bibliography.
source "$(dirname "$0")/gui_lib.sh"
shots=${SCREENSHOT_DIR:-$WORK}
export QUIRE_CONSOLE_TRACE="$WORK/console.trace"
: > "$QUIRE_CONSOLE_TRACE"
templates="$(cd "$(dirname "$QUIRE")" && pwd)/Templates"
[ -s "$templates/article.tex" ] || fail "no article template in $templates"
# The desktop's open action is recorded instead of opening a file manager.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/xdg-open.args"\n' "$WORK" > "$WORK/bin/xdg-open"
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"

front() {
    win=$(main_window) || fail "no main window"
    xdotool windowmove "$win" 0 0
    xdotool windowsize "$win" 1000 700
    sleep 1.5
}
quit() {
    keys "$win" alt+f x
    wait_exit "$APP_PID" 20 || fail "exit status $?"
}
# The window that has the focus now, after a dialog had time to come up.
focused() { sleep "${1:-1}"; xdotool getwindowfocus; }
# click_in WINDOW X Y: a click at a point of a window.
click_in() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click 1
    sleep 0.4
}
# Types text into the focused window.
type_text() { xdotool type --delay 20 -- "$1"; sleep 0.3; }
# Ctrl+N until the New File dialog is up (a first start may still be making its formats).
new_file_dialog() {
    local tries
    for tries in 1 2 3 4 5 6; do
        keys "$win" ctrl+n
        wait_window '^New File$' 10 && return 0
    done
    return 1
}

quiet_settings
start_quire -nologo
front

# 1. Ctrl+N: a new name in a folder that does not exist; the article template, chosen with a
#    click on its label (the first template of the program's folder, which is open at start).
dialog=$(new_file_dialog) || fail "no New File dialog"
place="$WORK/new place/papers"
type_text paper
keys "$dialog" Tab ctrl+a
type_text "$place"
# The tree's rows: Empty File, My Templates, Misc Templates, Templates, article, ...
click_in "$dialog" 76 256
screenshot "$shots/new-file-chosen.png"
keys "$dialog" alt+o
question=$(focused)
screenshot "$shots/new-file-create-folder.png"
keys "$question" Return              # Yes: create the folder
sleep 2
[ -s "$place/paper.tex" ] || { screenshot "$shots/new-file-failed.png"; fail "no $place/paper.tex"; }
cmp -s "$place/paper.tex" "$templates/article.tex" || fail "paper.tex is not the article template"
[ "$(setting Settings NewLocation)" = "\"$place\"" ] || fail "NewLocation $(setting Settings NewLocation)"
[ "$(setting Settings NewTemplate)" = "\"$templates/article.tex\"" ] ||
    fail "NewTemplate $(setting Settings NewTemplate)"
screenshot "$shots/new-file-opened.png"

# 2. The new article typesets without an error (its project comes with the next synchronisation).
sleep 6
xdotool mousemove --window "$win" 600 300 click 1
sleep 0.3
keys "$win" ctrl+t
result=$(wait_window '^Finished Typesetting!$' 90) || {
    screenshot "$shots/new-file-no-result.png"
    fail "no result dialog after typesetting the new article"
}
screenshot "$shots/new-file-typeset.png"
keys "$result" Escape
[ -s "$place/paper.dvi" ] || fail "no paper.dvi"
grep -q '^!' "$place/paper.log" && fail "the article template has errors: $(grep -A3 '^!' "$place/paper.log")"

# 3. Save As "New-File" Template from the Tools menu; the next Ctrl+N shows it under My Templates.
xdotool mousemove --window "$win" 600 300 click 1
sleep 0.3
keys "$win" alt+o u s
ask=$(wait_window "^Saving as a 'New File' Template$" 10) || fail "no template name box"
type_text mine
keys "$ask" Return
sleep 1
mine="$XDG_DATA_HOME/Quire/My Templates/mine.tex"
cmp -s "$mine" "$place/paper.tex" || fail "the template was not saved as $mine"
dialog=$(new_file_dialog) || fail "no second New File dialog"
type_text second
# With the keyboard: into the tree, down to My Templates, open it, down to mine, Enter chooses it.
keys "$dialog" Tab Tab Tab Down Right Down Return
screenshot "$shots/new-file-my-templates.png"
keys "$dialog" alt+o
sleep 2
cmp -s "$place/second.tex" "$mine" || fail "second.tex is not the user's template"

# 4. Explore Templates: an OK box, then the desktop opens the user template folder.
keys "$win" alt+o u e
box=$(focused)
keys "$box" Return
sleep 1
[ "$(cat "$WORK/xdg-open.args" 2>/dev/null)" = "$XDG_DATA_HOME/Quire/My Templates" ] ||
    fail "xdg-open was given $(cat "$WORK/xdg-open.args" 2>/dev/null)"

# 5. Browse fills both fields from the save dialog; OK without a clicked template makes an
#    empty file.
mkdir -p "$WORK/browsed"
keys "$win" alt+p n                  # Project > New Project: the same dialog, its own caption
project=$(wait_window '^New Project$' 10) || fail "no New Project dialog"
keys "$project" Escape
sleep 0.5
dialog=$(new_file_dialog) || fail "no third New File dialog"
keys "$dialog" alt+b
wait_window '^Create new file$' 10 >/dev/null || fail "no save dialog from Browse"
sleep 1
type_text "$WORK/browsed/chosen.tex"
xdotool key Return
sleep 1
# The highlight moved onto the article template with the keyboard does not choose it.
click_in "$dialog" 200 400          # the tree's empty part below its items
keys "$dialog" Down Down Down Down
screenshot "$shots/new-file-highlighted.png"
keys "$dialog" alt+o
sleep 1.5
[ -f "$WORK/browsed/chosen.tex" ] && [ ! -s "$WORK/browsed/chosen.tex" ] ||
    fail "Browse and OK did not make an empty chosen.tex"
[ "$(setting Settings NewTemplate)" = '"Empty File"' ] || fail "NewTemplate $(setting Settings NewTemplate)"
quit

# Only report.tex is open from here on: the documents of this session stay closed.
sed -i 's/^"ProjectReopen"=dword:.*/"ProjectReopen"=dword:00000000/' "$QUIRE_CONFIG_HOME/HKCU.conf"
[ "$(setting Settings ProjectReopen)" = "dword:00000000" ] || fail "ProjectReopen not stored"

# 6. A tool added through Configure Tools: a script in a folder with a blank that writes its
#    arguments to a file and to its output.
mkdir -p "$WORK/my tools" "$WORK/my docs"
cat > "$WORK/my tools/show args" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" > "$WORK/args.txt"
echo "TOOL-OUTPUT in \$(pwd): \$*"
SCRIPT
chmod +x "$WORK/my tools/show args"
printf '%s\n' '\documentclass{article}' '\begin{document}' 'A report after \cite{knuth84}.' \
    '\bibliographystyle{plain}' '\bibliography{refs}' '\end{document}' >"$WORK/my docs/report.tex"
printf '%s\n' '@book{knuth84, author = {Donald E. Knuth}, title = {The TeXbook},' \
    '  publisher = {Addison-Wesley}, year = {1984}}' >"$WORK/my docs/refs.bib"
start_quire -nologo "$WORK/my docs/report.tex"
front
xdotool mousemove --window "$win" 600 300 click 1
sleep 0.3
keys "$win" alt+o t
tools=$(wait_window '^Configure Tools$' 10) || fail "no Configure Tools dialog"
screenshot "$shots/tools-empty.png"
keys "$tools" Return                 # Add Tool has the focus while the list is empty
chooser=$(wait_window '^Select Executable File:$' 10) || fail "no program dialog"
sleep 1
type_text "$WORK/my tools/show args"
keys "$chooser" Return
sleep 1
type_text "&Args"                    # the menu text, selected after the add
keys "$tools" Tab Tab
type_text "%f %d %t"
screenshot "$shots/tools-configured.png"
keys "$tools" Return
sleep 1
[ "$(setting Tools Count)" = "dword:00000001" ] || fail "Tools Count $(setting Tools Count)"
[ "$(setting Tools CommandLine0)" = "\"$WORK/my tools/show args\"" ] ||
    fail "CommandLine0 $(setting Tools CommandLine0)"
[ "$(setting Tools Parameters0)" = '"%f %d %t"' ] || fail "Parameters0 $(setting Tools Parameters0)"

keys "$win" alt+o a                  # Tools > Args
sleep 2
screenshot "$shots/tools-ran.png"
expected=$(printf '%s\n' report "$WORK/my docs" "$WORK/my docs/report.tex")
[ "$(cat "$WORK/args.txt" 2>/dev/null)" = "$expected" ] ||
    fail "the tool was given: $(cat "$WORK/args.txt" 2>/dev/null)"
grep -qF "TOOL-OUTPUT in $WORK/my docs: report $WORK/my docs $WORK/my docs/report.tex" \
    "$QUIRE_CONSOLE_TRACE" || fail "no tool output in the Output bar: $(cat "$QUIRE_CONSOLE_TRACE")"
quit

# 7. The next start builds the Tools menu from the settings: the tool is there at once.
rm -f "$WORK/args.txt"
start_quire -nologo "$WORK/my docs/report.tex"
front
xdotool mousemove --window "$win" 600 300 click 1
sleep 0.3
keys "$win" alt+o a
sleep 2
[ "$(cat "$WORK/args.txt" 2>/dev/null)" = "$expected" ] || fail "the tool did not run after a restart"

# 8. Tools > Bibliography runs BibTeX on the project's main file in its folder (with a blank).
sleep 5                              # the document's project comes with the synchronisation
xdotool mousemove --window "$win" 600 300 click 1
sleep 0.3
keys "$win" ctrl+t
deadline=$((SECONDS + 90))
until grep -q 'Output written on report.dvi' "$QUIRE_CONSOLE_TRACE"; do
    ((SECONDS < deadline)) || fail "report.tex was not typeset: $(cat "$QUIRE_CONSOLE_TRACE")"
    sleep 0.5
done
sleep 1
if result=$(wait_window '^Finished Typesetting!$' 3); then keys "$result" Escape; fi
xdotool mousemove --window "$win" 600 300 click 1
sleep 0.3
keys "$win" alt+o b
deadline=$((SECONDS + 30))
until [ -s "$WORK/my docs/report.bbl" ]; do
    ((SECONDS < deadline)) || fail "Bibliography made no report.bbl: $(cat "$QUIRE_CONSOLE_TRACE")"
    sleep 0.5
done
sleep 1
screenshot "$shots/tools-bibliography.png"
grep -q 'Database file #1: refs.bib' "$QUIRE_CONSOLE_TRACE" || fail "no BibTeX output in the Output bar"
grep -q 'Knuth' "$WORK/my docs/report.bbl" || fail "report.bbl lacks the reference"
quit
echo PASS
