#!/usr/bin/env bash
# Projects end to end: a document gets its project in the workspace tree,
# closing it writes the project file at the next synchronisation, and opening
# the project file (or restarting) brings back its windows, their tiling and
# the editor's caret.
source "$(dirname "$0")/gui_lib.sh"
quiet_settings
SHOTS=${SCREENSHOT_DIR:-$WORK}
DOCS="$WORK/docs"
mkdir -p "$DOCS"
printf '\\documentclass{article}\n\\begin{document}\nHello world.\nSecond line here.\nThird line.\n\\end{document}\n' >"$DOCS/a.tex"
# A real DVI file of a.tex (the preview opens nothing else), made aside so no .aux or .log joins it.
mkdir -p "$WORK/dvi"
cp "$DOCS/a.tex" "$WORK/dvi/"
(cd "$WORK/dvi" && latex -interaction=batchmode a.tex >/dev/null 2>&1)
cp "$WORK/dvi/a.dvi" "$DOCS/a.dvi" || exit 1
WYP="$DOCS/a.wyp"

# The end of "Second line here.": the caret the editor is given below.
CARET=71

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
set_reopen() {
    sed -i "s/^\"ProjectReopen\"=dword:.*/\"ProjectReopen\"=dword:0000000$1/" "$QUIRE_CONFIG_HOME/HKCU.conf"
}
# The window lines of the project file, without the CRs.
window_lines() { tr -d '\r' <"$WYP" | grep -P '^\t(wndpos|zorder|edit):'; }

# 1. Opening a.tex makes project a: a.tex under the project, a.dvi under "Output files".
start_quire -nologo "$DOCS/a.tex"
front
sleep 6
screenshot "$SHOTS/projects-tree.png"
[ -e "$WYP" ] && fail "a.wyp written before the project closed"

# 2. Closing the document closes the project at the next synchronisation, which writes a.wyp.
keys "$win" alt+f c
for _ in $(seq 1 120); do [ -e "$WYP" ] && break; sleep 0.1; done
[ -e "$WYP" ] || fail "a.wyp not written within 12 s of closing a.tex"
# A new project takes the current format: the LaTeX format a start makes when it is missing.
expected=$(printf '# Quire Project File, Version 1.1\r\n\tname: a\r\n\ttexformat: LaTeX\r\n\ttypesetmode: DVI\r\n\tspellwordlist: \r\na.tex\r\na.dvi\r\n')
[ "$(cat "$WYP")" = "$expected" ] || fail "a.wyp: $(cat -A "$WYP")"
screenshot "$SHOTS/projects-empty.png"
quit
[ "$(setting Workspace Projects)" = '""' ] || fail "no projects open at exit: $(setting Workspace Projects)"

# 3. Both files again; caret on line 4, the project tiled side by side, then Save Project.
start_quire -nologo "$DOCS/a.dvi" "$DOCS/a.tex"
front
xdotool mousemove 600 300 click 1
sleep 0.3
keys "$win" ctrl+Home Down Down Down End
keys "$win" alt+p t v        # Project > Tile Project > Vertically
rm -f "$WYP"
keys "$win" alt+p s s Return # Project > Save Project (the second item with the mnemonic S)
sleep 0.5
[ -e "$WYP" ] || fail "Save Project wrote no a.wyp"
lines=$(window_lines)
echo "$lines"
[ "$(echo "$lines" | grep -c wndpos)" = 2 ] || fail "two windows expected in a.wyp"
echo "$lines" | grep -qxP "\tedit: $CARET" || fail "caret not saved"
tr -d '\r' <"$WYP" | grep -A2 -xF 'a.tex' | grep -qxP '\tzorder: 0' || fail "a.tex is not on top"
# Side by side: the DVI window starts right of the source window.
read -r texRight dviLeft < <(tr -d '\r' <"$WYP" |
    awk '/^a\.tex$/ { f = "tex" } /^a\.dvi$/ { f = "dvi" }
         /^\twndpos:/ { if (f == "tex") r = $9; else l = $7 } END { print r, l }')
((dviLeft >= texRight)) || fail "not tiled side by side: a.tex ends at $texRight, a.dvi starts at $dviLeft"
quit
[ "$(setting Workspace Projects)" = "\"$WYP\"" ] || fail "project not recorded: $(setting Workspace Projects)"
saved=$(window_lines)
[ "$saved" = "$lines" ] || fail "exit wrote other window lines than Save Project"

# 4. With ProjectReopen 0 nothing comes back by itself, but opening a.wyp restores the windows:
#    the next save (at exit) writes the same placements, stacking and caret.
set_reopen 0
start_quire -nologo "$DOCS/a.wyp"
front
screenshot "$SHOTS/projects-restored.png"
quit
[ "$(window_lines)" = "$saved" ] || fail "windows not restored from a.wyp: $(window_lines)"
[ "$(setting Workspace Projects)" = "\"$WYP\"" ] || fail "ProjectReopen 0 must still record the list"

# 5. With ProjectReopen 1 a plain start reopens the project of the last session.
set_reopen 1
start_quire -nologo
front
quit
[ "$(window_lines)" = "$saved" ] || fail "last session's project not restored: $(window_lines)"
echo PASS
