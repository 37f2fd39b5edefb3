#!/usr/bin/env bash
# The Language wizard in the real program: a document gets German through
# Insert > Language. German is enabled in the Enable dialog (only languages
# whose patterns TeX finds are listed), the user's language.dat is rewritten,
# the LaTeX format is made again, the spelling language is chosen, and the
# babel and inputenc lines land before \begin{document}. latex through the
# program then breaks a long German word at its German hyphenation points.
source "$(dirname "$0")/gui_lib.sh"
shots=${SCREENSHOT_DIR:-$WORK}
prog=$(dirname "$QUIRE")
docs="$WORK/docs"
mkdir -p "$docs"
info="$prog/texmf-wyn/tex/tex/languages.info"
[ -r "$info" ] || fail "no languages.info in the program directory"
kpsewhich loadhyph-de-1996.tex >/dev/null || { echo "SKIP: German patterns are not installed"; exit 0; }

# A fresh program directory makes its formats on a TEX= request first.
if [ ! -s "$prog/texmf-var/formats/pdfetex/latex.fmt" ]; then
    printf '%s\n' '\documentclass{article}' '\begin{document}' 'x' '\end{document}' >"$WORK/first.tex"
    (cd "$WORK" && exec "$QUIRE" -TEX=first.tex) >"$WORK/quire.log" 2>&1 &
    APP_PID=$!
    PIDS+=("$APP_PID")
    wait_exit "$APP_PID" 150 || fail "making the formats ended with status $?"
fi

# The user's language.dat of a base installation: English only.
dat="$XDG_DATA_HOME/Quire/My TeXMF/tex/generic/config/language.dat"
mkdir -p "$(dirname "$dat")"
printf '%s\n' 'english hyphen.tex % do not change!' '=usenglish' \
    'nohyphenation zerohyph.tex' >"$dat"

printf '%s\n' '\documentclass{article}' '\begin{document}' \
    '\parbox{0pt}{\hspace{0pt}Donaudampfschifffahrtsgesellschaft}' '\end{document}' >"$docs/donau.tex"

# The row of German in the Enable dialog: the languages of languages.info that are enabled
# (English) or whose pattern file TeX finds, in file order.
row=-1
n=0
while read -r name file; do
    if [ "$file" = hyphen.tex ] || kpsewhich "$file" >/dev/null 2>&1; then
        [ "$name" = ngerman ] && row=$n
        n=$((n + 1))
    fi
done < <(sed -n 's/^Hyphenation: //p' "$info")
[ "$row" -ge 0 ] || fail "German is not offered"

quiet_settings
start_quire -nologo "$docs/donau.tex"
win=$(main_window) || fail "no main window"
xdotool windowmove "$win" 0 0 windowsize "$win" 1100 900
sleep 2
xdotool mousemove --window "$win" 600 300 click 1
sleep 0.4
format="$prog/texmf-var/formats/pdfetex/latex.fmt"
before=$(stat -c %Y "$format")
sleep 1.1

# Insert > Language.
# "&Graphic..." shares the mnemonic g: a press selects one of the two in turn, a graphics file
# chooser that opens instead is cancelled and the menu asked again.
dlg=""
for _ in 1 2 3; do
    keys "$win" alt+i g Return
    dlg=$(wait_window '^Select the language for this document$' 3) && break
    if other=$(wait_window '^Choose a graphics file to insert$' 1); then
        keys "$other" Escape
        sleep 0.5
    fi
done
[ -n "$dlg" ] || { screenshot "$shots/language-no-dialog.png"; fail "no language dialog"; }
sleep 0.5
screenshot "$shots/language-dialog.png"
# OK without a language is refused.
keys "$dlg" alt+o
msg=""
for _ in $(seq 1 50); do
    msg=$(xdotool search --onlyvisible --name '^Quire$' 2>/dev/null | grep -vx "$win" | head -n 1)
    [ -n "$msg" ] && break
    sleep 0.1
done
[ -n "$msg" ] || { screenshot "$shots/language-not-refused.png"; fail "OK without a language was not refused"; }
sleep 0.3
screenshot "$shots/language-refused.png"
keys "$msg" Return
sleep 0.5
keys "$dlg" alt+e
en=$(wait_window '^Select Languages to support in your documents$' 20) ||
    { screenshot "$shots/language-no-enable.png"; fail "no Enable dialog"; }
sleep 0.5
for _ in $(seq 1 "$row"); do keys "$en" Down; done
keys "$en" space
screenshot "$shots/language-enable.png"
keys "$en" alt+o
for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name '^Select Languages to support' >/dev/null 2>&1 || break
    sleep 0.1
done
grep -q '^ngerman loadhyph-de-1996.tex$' "$dat" || fail "language.dat: $(cat "$dat")"
head -n 1 "$dat" | grep -qx '% Edited by Quire Language Wizard' || fail "no header: $(cat "$dat")"
grep -qx 'nohyphenation zerohyph.tex' "$dat" || fail "an other line was lost: $(cat "$dat")"

# The list now holds english and ngerman: the last one, then OK makes the format again.
sleep 0.5
keys "$dlg" End
screenshot "$shots/language-chosen.png"
keys "$dlg" alt+o
spell=$(wait_window '^Spell check language$' 120) ||
    { screenshot "$shots/language-no-spell.png"; fail "no spelling language chooser"; }
sleep 0.5
screenshot "$shots/language-spell.png"
after=$(stat -c %Y "$format")
[ "$after" -gt "$before" ] || fail "the LaTeX format was not made again"
keys "$spell" Return
sleep 1
keys "$win" ctrl+s
sleep 1
screenshot "$shots/language-edited.png"
tex="$docs/donau.tex"
awk '/usepackage\[ngerman\]\{babel\}/ { b = NR } /usepackage\[latin1\]\{inputenc\}/ { i = NR }
     /begin\{document\}/ { d = NR } END { exit !(b && i && b < i && i < d) }' "$tex" ||
    fail "the preamble lines: $(cat "$tex")"

# latex through the program: the word is broken at German hyphenation points.
rm -f "$docs/donau.dvi"
keys "$win" ctrl+t
deadline=$((SECONDS + 60))
until [ -s "$docs/donau.dvi" ] && grep -q 'Output written' "$docs/donau.log" 2>/dev/null; do
    ((SECONDS < deadline)) || { screenshot "$shots/language-no-dvi.png"; fail "no DVI"; }
    sleep 0.2
done
sleep 2
screenshot "$shots/language-typeset.png"
if result=$(wait_window '^Finished Typesetting!$' 3); then keys "$result" Escape; fi
grep -q 'Do-' "$docs/donau.dvi" && grep -q 'nau-' "$docs/donau.dvi" ||
    fail "no German hyphenation in the DVI: $(strings "$docs/donau.dvi" | head -20)"
grep -q 'Donau-' "$docs/donau.dvi" && fail "English hyphenation in the DVI"

keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
echo PASS
