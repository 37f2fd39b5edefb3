#!/usr/bin/env bash
# The class and package options wizard in the real program: a click on
# \documentclass[a4paper,twoside]{article} opens "Configure Document Class" with both options
# chosen; choosing 11pt and OK gives \documentclass[a4paper,twoside,11pt]{article}, Cancel
# leaves the line alone; Insert > Package picks geometry from the package list, configures
# a4paper and puts the command in as a line before \begin{document}. View Documentation of a
# package the missing-file database knows and whose description is installed offers its
# documents, and the chosen DVI file opens in the program.
source "$(dirname "$0")/gui_lib.sh"
quiet_settings
shots=${SCREENSHOT_DIR:-$WORK}
prog=$(dirname "$QUIRE")
docs="$WORK/docs"
file="$docs/paper.tex"
mkdir -p "$docs"
name="quiredocdemo$$"
printf '%s\n' '\documentclass[a4paper,twoside]{article}' '\usepackage{graphicx}' \
    "\\usepackage{$name}" '\begin{document}' 'Some text.' '\end{document}' > "$file"

# The package list the missing-file database brings: made here when the program directory
# has none, and removed again afterwards.
made_lists=()
for list in popcls.tpi poppkg.tpi cls.tpi pkg.tpi; do
    if [ ! -e "$prog/tpm/$list" ]; then
        mkdir -p "$prog/tpm"
        made_lists+=("$prog/tpm/$list")
        case $list in
            *cls.tpi) printf '%s\n' 'article||Standard article class||Classes' \
                          'report||Standard report class||Classes' > "$prog/tpm/$list" ;;
            *) printf '%s\n' 'geometry||Flexible interface to document dimensions||Layout' \
                   'graphicx||Enhanced support for graphics||Graphics' > "$prog/tpm/$list" ;;
        esac
    fi
done
# The package with documentation: its record in the missing-file database, its installed
# description and a DVI document.
[ -e "$prog/tpm/jitdb.txt" ] && fail "the program directory has a missing-file database already"
made_lists+=("$prog/tpm/jitdb.txt")
printf '%s\n' 'ID: options-wizard-test' '-' 'url: http://127.0.0.1:9/none.zip' "Name: $name" \
    'Date:' 'Version: 1' 'Description: Documentation test' "Files:  $name.sty " > "$prog/tpm/jitdb.txt"
installed=("$prog/texmf/tpm/package/$name.tpm" "$prog/texmf/doc/latex/$name")
mkdir -p "$prog/texmf/tpm/package" "$prog/texmf/doc/latex/$name"
cat > "$prog/texmf/tpm/package/$name.tpm" <<TPM
<?xml version="1.0"?>
<!DOCTYPE rdf:RDF SYSTEM "../../tpm.dtd">
<rdf:RDF><rdf:Description about="$name">
<TPM:Name>$name</TPM:Name><TPM:Version>1</TPM:Version><TPM:Date>2024/01/01</TPM:Date>
<TPM:Description>Documentation test</TPM:Description>
<TPM:DocFiles size="1">texmf/doc/latex/$name/$name.dvi</TPM:DocFiles>
</rdf:Description></rdf:RDF>
TPM
printf '%s\n' '\documentclass{article}' '\begin{document}' 'The manual.' '\end{document}' \
    > "$WORK/$name.tex"
(cd "$WORK" && latex -interaction=nonstopmode "$name.tex" >/dev/null 2>&1) ||
    fail "latex could not make the documentation"
cp "$WORK/$name.dvi" "$prog/texmf/doc/latex/$name/"
remove_lists() {
    local f
    for f in "${made_lists[@]}"; do rm -f "$f"; done
    rm -rf "${installed[@]}"
    rmdir "$prog/texmf/doc/latex" "$prog/texmf/doc" 2>/dev/null || true
    rmdir "$prog/tpm" 2>/dev/null || true
}
trap 'remove_lists; cleanup' EXIT

press() {
    for k in "$@"; do
        xdotool key --clearmodifiers "$k"
        sleep 0.4
    done
}
# wait_dialog TITLE -> waits for the dialog and gives it the keyboard
wait_dialog() {
    local id
    id=$(wait_window "^$1\$" 10) || fail "no \"$1\" window"
    sleep 0.8
    xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
    dialog=$id
}
no_window() {
    local deadline=$((SECONDS + 5))
    while xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "\"$1\" did not close"
        sleep 0.2
    done
}
settle() {
    local deadline=$((SECONDS + 120)) quiet=0
    while ((quiet < 6)); do
        ((SECONDS < deadline)) || fail "the program kept running child processes"
        if pgrep -P "$APP_PID" >/dev/null; then quiet=0; else quiet=$((quiet + 1)); fi
        sleep 0.5
    done
}
saved_text() { keys "$win" ctrl+s; sleep 1; cat "$file"; }
# The wizard's groups list has the focus when it opens: GROUP lines down, past the group
# description into the choices, CHOICE lines down.
choose() {
    local group=$1 choice=$2 i
    for ((i = 0; i < group; i++)); do press Down; done
    press Tab Tab
    for ((i = 0; i < choice; i++)); do press Down; done
}
click_documentclass() { xdotool mousemove --window "$win" 290 "$line1_y" click 1; }

# The previewer reports its state here once a DVI file opens.
export QUIRE_PREVIEW_TRACE="$WORK/preview.trace"
start_quire -nologo "$file"
win=$(main_window) || fail "no main window"
sleep 2
xdotool windowmove "$win" 0 0
xdotool windowsize "$win" 1000 700
settle
# The first line of the editor (below the menus, toolbar and tabs): found by clicking down the
# \documentclass command until the wizard opens.
line1_y=""
for y in 106 100 112 118 94; do
    xdotool mousemove --window "$win" 290 "$y" click 1
    if wait_window '^Configure Document Class$' 3 >/dev/null; then
        line1_y=$y
        break
    fi
done
[ -n "$line1_y" ] || fail "a click on \\documentclass opened no wizard"
wait_dialog "Configure Document Class"
screenshot "$shots/options-class-opened.png"
# Cancel leaves the command as it stands.
press Escape
no_window "Configure Document Class"
[ "$(saved_text | head -n 1)" = '\documentclass[a4paper,twoside]{article}' ] ||
    fail "Cancel changed the command: $(head -n 1 "$file")"
# OK without a change gives the command back as it stood.
click_documentclass
wait_dialog "Configure Document Class"
press Return
no_window "Configure Document Class"
[ "$(saved_text | head -n 1)" = '\documentclass[a4paper,twoside]{article}' ] ||
    fail "OK without a change altered the command: $(head -n 1 "$file")"

# Groups: Page, Paper size, Orientation, Sides, Columns, Text, Font size; the Font size
# choices: 10pt*, 11pt, 12pt.
click_documentclass
wait_dialog "Configure Document Class"
choose 6 1
screenshot "$shots/options-class-11pt.png"
press Return
no_window "Configure Document Class"
[ "$(saved_text | head -n 1)" = '\documentclass[a4paper,twoside,11pt]{article}' ] ||
    fail "OK did not add 11pt: $(head -n 1 "$file")"

# Insert > Package, geometry, Paper size a4paper.
keys "$win" ctrl+End
keys "$win" alt+i k      # Insert > Pac&kage
wait_dialog "Package selection"
# Sorted by name (a click on the "Name" heading), the first row starting with g is geometry.
xdotool mousemove --window "$dialog" 30 18 click 1
sleep 0.5
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
press Home g
screenshot "$shots/options-package-list.png"
press Return
no_window "Package selection"
wait_dialog "Configure Package"
choose 1 1
screenshot "$shots/options-geometry.png"
press Return
no_window "Configure Package"
text=$(saved_text)
[ "$(sed -n 4p <<<"$text")" = '\usepackage[a4paper]{geometry}' ] &&
    [ "$(sed -n 5p <<<"$text")" = '\begin{document}' ] ||
    fail "Insert Package did not put the line before \\begin{document}: $text"
screenshot "$shots/options-inserted.png"

# The click on the third line's \usepackage: no options data; View Documentation offers the
# folder and the DVI file, which opens in the program.
xdotool mousemove --window "$win" 290 $((line1_y + 34)) click 1
wait_dialog "Configure Package"
screenshot "$shots/options-nodata.png"
press alt+v
wait_dialog "Package Documentation"
screenshot "$shots/options-doc-chooser.png"
press Down Return
no_window "Package Documentation"
sleep 2
deadline=$((SECONDS + 15))
until grep -q '^status: .*Page 1 of 1' "$QUIRE_PREVIEW_TRACE" 2>/dev/null; do
    ((SECONDS < deadline)) || {
        screenshot "$shots/options-doc-failed.png"
        fail "the documentation did not open in the previewer"
    }
    sleep 0.2
done
screenshot "$shots/options-doc-open.png"
wait_dialog "Configure Package"
press Escape
no_window "Configure Package"

keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
echo PASS
