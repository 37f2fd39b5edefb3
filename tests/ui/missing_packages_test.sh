#!/usr/bin/env bash
# Missing packages during typesetting, from a signed repository on the loopback address: at
# start-up the program writes its missing-file database from the repository; Ctrl+T on a
# document that loads two packages the system lacks stops at the first missing file, one
# question covers both packages, they are installed and the run starts again, and the
# preview shows the page. A file no package has gets the message that says so; with the
# lookup switched off (JIT 0, JIT-default 7) nothing is looked up.
source "$(dirname "$0")/gui_lib.sh"
source "$(dirname "$0")/repository_lib.sh"
shots=${SCREENSHOT_DIR:-$WORK}
prog="$(dirname "$QUIRE")"
one="quireone$$"
two="quiretwo$$"
three="quirethree$$"
remove_installed() {
    rm -rf "$prog/texmf/tex/latex/$one" "$prog/texmf/tex/latex/$two" \
        "$prog/texmf/tex/latex/$three" "$prog/texmf/tpm/package/$one.tpm" \
        "$prog/texmf/tpm/package/$two.tpm" "$prog/texmf/tlpkg/tlpobj/$one.tlpobj" \
        "$prog/texmf/tlpkg/tlpobj/$two.tlpobj" "$prog/tpm/jitdb.txt" "$prog/tpm/"*.tpi
    cleanup
}
trap remove_installed EXIT

repo_package "$one" "" "tex/latex/$one/$one.sty=\\ProvidesPackage{$one}\\newcommand\\one{Two packages}"
repo_package "$two" "" "tex/latex/$two/$two.sty=\\ProvidesPackage{$two}\\newcommand\\two{from the repository.}"
repo_package "$three" "" "tex/latex/$three/$three.sty=\\ProvidesPackage{$three}"
serve_repository

docs="$WORK/docs"
mkdir -p "$docs"
latex_doc() {
    printf '%s\n' '\documentclass{article}' "$2" '\begin{document}' "$3" '\end{document}' \
        > "$docs/$1"
}
latex_doc uses.tex "\\usepackage{$one}\\usepackage{$two}" '\one\ \two'
latex_doc nosuch.tex '\usepackage{quirenosuchpackage}' 'Never.'
latex_doc off.tex "\\usepackage{$three}" 'Never.'

quiet_settings
start_quire -nologo "$docs/uses.tex"
win=$(main_window) || fail "no main window"
deadline=$((SECONDS + 30))
until grep -q " $one.sty " "$prog/tpm/jitdb.txt" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "no missing-file database from the repository"
    sleep 0.2
done
grep -q "$two||" "$prog/tpm/pkg.tpi" || fail "the package list lacks $two"

xdotool windowsize "$win" 1000 700
sleep 1
xdotool mousemove --window "$win" 600 260 click 1
sleep 0.4
keys "$win" ctrl+t
ask=$(wait_window '^Missing file during typeset$' 60) || {
    screenshot "$shots/missing-no-question.png"; fail "no question about the missing file"; }
sleep 0.5
screenshot "$shots/missing-question.png"
keys "$ask" Return
both=$(wait_window '^Missing file during typeset$' 30) || fail "no question for both packages"
sleep 0.5
screenshot "$shots/missing-both.png"
keys "$both" Return
deadline=$((SECONDS + 90))
until grep -q 'Output written on uses.dvi' "$docs/uses.log" 2>/dev/null; do
    ((SECONDS < deadline)) || { screenshot "$shots/missing-no-dvi.png"; fail "no page after the install"; }
    sleep 0.3
done
for p in "$one" "$two"; do
    [ -s "$prog/texmf/tex/latex/$p/$p.sty" ] || fail "$p was not installed"
done
[ -e "$prog/texmf/tex/latex/$three" ] && fail "$three was installed without being needed"
sleep 3
screenshot "$shots/missing-installed.png"

kill "$APP_PID" 2>/dev/null
wait "$APP_PID" 2>/dev/null

# A file that no package of the repository has.
quiet_settings
start_quire -nologo "$docs/nosuch.tex"
win=$(main_window) || fail "no main window on the second start"
xdotool windowsize "$win" 1000 700
sleep 2
xdotool mousemove --window "$win" 600 260 click 1
sleep 0.4
keys "$win" ctrl+t
ask=$(wait_window '^Missing file during typeset$' 60) || fail "no question for the unknown file"
keys "$ask" Return
msg=$(wait_window '^Quire$' 20) || { screenshot "$shots/missing-nosuch.png"; fail "no message"; }
sleep 0.5
screenshot "$shots/missing-nosuch.png"
keys "$msg" Return
sleep 1
kill "$APP_PID" 2>/dev/null
wait "$APP_PID" 2>/dev/null

# Lookups switched off: the engine waits for a file name and nothing is asked.
EXTRA_SETTINGS='["Software/Marlowe Inc/Quire6/Prompts"]
"JIT"=dword:00000000
"JIT-default"=dword:00000007'
quiet_settings
start_quire -nologo "$docs/off.tex"
win=$(main_window) || fail "no main window on the third start"
xdotool windowsize "$win" 1000 700
sleep 2
xdotool mousemove --window "$win" 600 260 click 1
sleep 0.4
keys "$win" ctrl+t
deadline=$((SECONDS + 30))
# The engine keeps its log in a buffer while it waits: the log's existence says it started.
until [ -e "$docs/off.log" ]; do
    ((SECONDS < deadline)) || fail "the run did not start"
    sleep 0.3
done
wait_window '^Missing file during typeset$' 8 >/dev/null && fail "asked although JIT is 0"
pgrep -P "$APP_PID" -f off.tex >/dev/null || fail "the engine did not wait for a file name"
[ -e "$prog/texmf/tex/latex/$three" ] && fail "$three was installed with the lookup off"
screenshot "$shots/missing-off.png"
exit 0
