#!/usr/bin/env bash
# A package file opened in the program is installed: a ZIP package saved twice by a browser
# ("(2)" in its name) opened from the command line lands in the package store and in the
# program's tree, the Package Manager shows it, and Ctrl+T on a document that uses the
# package then typesets it.
source "$(dirname "$0")/gui_lib.sh"
shots=${SCREENSHOT_DIR:-$WORK}
prog="$(dirname "$QUIRE")"
name="quireguidemo$$"
installed=("$prog/texmf/tex/latex/$name" "$prog/texmf/tpm/package/$name.tpm" "$prog/tpm/$name.zip")
remove_installed() { rm -rf "${installed[@]}"; cleanup; }
trap remove_installed EXIT

docs="$WORK/docs"
mkdir -p "$docs" "$WORK/Downloads"
python3 - "$WORK/Downloads/$name(2).zip" "$name" <<'PY'
import sys, zipfile
path, name = sys.argv[1], sys.argv[2]
tpm = f'''<?xml version="1.0"?>
<!DOCTYPE rdf:RDF SYSTEM "../../tpm.dtd">
<rdf:RDF><rdf:Description about="{name}">
<TPM:Name>{name}</TPM:Name><TPM:Version>1.0</TPM:Version><TPM:Date>2022/06/01</TPM:Date>
<TPM:Description>A package for the test.</TPM:Description>
<TPM:RunFiles size="1">texmf/tex/latex/{name}/{name}.sty
texmf/tpm/package/{name}.tpm</TPM:RunFiles>
</rdf:Description></rdf:RDF>
'''
with zipfile.ZipFile(path, 'w') as z:
    z.writestr(f'texmf/tpm/package/{name}.tpm', tpm)
    z.writestr(f'texmf/tex/latex/{name}/{name}.sty',
               '\\ProvidesPackage{%s}\\newcommand\\demo{Installed from a package file.}\n' % name)
PY
printf '%s\n' '\documentclass{article}' "\\usepackage{$name}" '\begin{document}' '\demo' \
    '\end{document}' > "$docs/uses.tex"

quiet_settings
start_quire -nologo "$WORK/Downloads/$name(2).zip" "$docs/uses.tex"
win=$(main_window) || fail "no main window"
deadline=$((SECONDS + 30))
until [ -s "$prog/texmf/tex/latex/$name/$name.sty" ]; do
    ((SECONDS < deadline)) || { screenshot "$shots/packages-failed.png"; fail "not installed"; }
    sleep 0.2
done
[ -s "$prog/tpm/$name.zip" ] || fail "the package file is not in the store as $name.zip"
[ -s "$prog/texmf/tpm/package/$name.tpm" ] || fail "no installed description"

# The Package Manager opens on the installed package; Escape closes it.
dialog=$(wait_window '^Package Manager$' 30) || { screenshot "$shots/packages-no-browser.png"; fail "no Package Manager"; }
sleep 1
xdotool windowraise "$dialog"
sleep 0.5
screenshot "$shots/packages-browser.png"
keys "$dialog" Escape
deadline=$((SECONDS + 10))
while xdotool search --onlyvisible --name '^Package Manager$' >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "Escape did not close the Package Manager"
    sleep 0.2
done

sleep 2
xdotool windowsize "$win" 1000 700
sleep 0.5
xdotool mousemove --window "$win" 600 260 click 1
sleep 0.4
keys "$win" ctrl+t
deadline=$((SECONDS + 60))
until grep -q 'Output written on uses.dvi' "$docs/uses.log" 2>/dev/null; do
    ((SECONDS < deadline)) || { screenshot "$shots/packages-no-dvi.png"; fail "no page typeset"; }
    sleep 0.3
done
# TeX breaks long log lines: the path is looked for in the log with its line ends removed.
tr -d '\n' < "$docs/uses.log" | grep -q "texmf/tex/latex/$name/$name.sty" ||
    fail "the package was not read"
sleep 2
screenshot "$shots/packages-typeset.png"
