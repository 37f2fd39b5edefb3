#!/usr/bin/env bash
# The Package Manager dialog against a signed TeX Live repository on a loopback server: the
# online list is switched on, a package of the repository is installed into the program's
# tree and shows up as installed, it is uninstalled again, "Locate file" names the file the
# TeX system finds; a package folder chosen with "Use CD or Local Archive" offers its package,
# whose DVI documentation opens in the program; switching Internet access on in the dialog is
# kept as a setting that asks again before missing files are installed.
source "$(dirname "$0")/gui_lib.sh"
source "$(dirname "$0")/repository_lib.sh"
shots=${SCREENSHOT_DIR:-$WORK}
prog="$(dirname "$QUIRE")"
name="qbrowse$(tr -dc a-z </dev/urandom | head -c 6)"
other="${name}x"
remove_installed() {
    rm -rf "$prog/texmf/tex/latex/$name" "$prog/texmf/tex/latex/$other" \
        "$prog/texmf/tex/latex/${name}d" "$prog/texmf/doc/latex/${name}d" \
        "$prog/texmf/tpm/package/${name}d.tpm" \
        "$prog/texmf/tpm/package/$name.tpm" "$prog/texmf/tpm/package/$other.tpm" \
        "$prog/texmf/tlpkg/tlpobj/$name.tlpobj" "$prog/texmf/tlpkg/tlpobj/$other.tlpobj"
    GNUPGHOME="$WORK/gnupg" gpgconf --kill gpg-agent >/dev/null 2>&1
    cleanup
}
trap remove_installed EXIT

# The repository: two packages.
for p in "$name" "$other"; do
    repo_package "$p" "" "tex/latex/$p/$p.sty=\\ProvidesPackage{$p}"
done

# A package folder: a description with a run file and DVI documentation beside its files.
cd_folder="$WORK/cd"
doc="$cd_folder/texmf/doc/latex/${name}d"
mkdir -p "$cd_folder/texmf/tpm/package" "$cd_folder/texmf/tex/latex/${name}d" "$doc"
printf '\\ProvidesPackage{%sd}\n' "$name" > "$cd_folder/texmf/tex/latex/${name}d/${name}d.sty"
(cd "$doc" && tex -interaction=batchmode '\hbox{The guide}\bye' >/dev/null &&
    mv texput.dvi "${name}d-guide.dvi" && rm -f texput.log) || fail "no documentation"
cat > "$cd_folder/texmf/tpm/package/${name}d.tpm" <<TPM
<?xml version="1.0"?>
<!DOCTYPE rdf:RDF SYSTEM "../../tpm.dtd">
<rdf:RDF><rdf:Description about="${name}d">
<TPM:Name>${name}d</TPM:Name><TPM:Version>2.0</TPM:Version><TPM:Date>2022/05/01</TPM:Date>
<TPM:Description>A package of a package folder.</TPM:Description>
<TPM:RunFiles size="2">texmf/tex/latex/${name}d/${name}d.sty
texmf/tpm/package/${name}d.tpm</TPM:RunFiles>
<TPM:DocFiles size="1">texmf/doc/latex/${name}d/${name}d-guide.dvi</TPM:DocFiles>
</rdf:Description></rdf:RDF>
TPM

serve_repository
export QUIRE_CONSOLE_TRACE="$WORK/console.trace"
export QUIRE_PREVIEW_TRACE="$WORK/preview.trace"
: > "$QUIRE_CONSOLE_TRACE"
: > "$QUIRE_PREVIEW_TRACE"

# wait_box TITLE-REGEX -> a window of that title other than the main window
wait_box() {
    local deadline=$((SECONDS + ${2:-20})) id
    while ((SECONDS < deadline)); do
        for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
            [ "$id" != "$win" ] && { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}
# click DIALOG X Y: a click at a point of the dialog (raised first: without a window manager
# the main window may cover it after a message box)
click() {
    xdotool windowraise "$1"
    sleep 0.3
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.5
}
# The path of the installed style file, "" while there is none.
installed_file() { ls "$prog/texmf/tex/latex/$name/$name.sty" 2>/dev/null; }

EXTRA_SETTINGS='"NetAccess"=dword:00000000' quiet_settings
start_quire -nologo
win=$(main_window) || fail "no main window"
sleep 1
keys "$win" alt+o p
dialog=$(wait_window '^Package Manager$' 20) || { screenshot "$shots/browser-none.png"; fail "no Package Manager"; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$dialog")"
dw=$WIDTH dh=$HEIGHT
screenshot "$shots/browser-open.png"

# Internet access is off: it is switched on in the dialog, then the web archive is used.
keys "$dialog" alt+e alt+w
box=$(wait_box '^Quire$' 10) || fail "no notice for the web archive"
keys "$box" Return
deadline=$((SECONDS + 60))
until grep -q 'texlive.tlpdb.sha512.asc' "$WORK/http.log" 2>/dev/null; do
    ((SECONDS < deadline)) || { screenshot "$shots/browser-no-list.png"; fail "the repository was not read"; }
    sleep 0.3
done
sleep 2
xdotool windowraise "$dialog"
sleep 0.5
screenshot "$shots/browser-available.png"

# The first line of "Available:" is the package; Install puts it into the program's tree.
click "$dialog" $((dw * 3 / 4)) 38
keys "$dialog" alt+i
deadline=$((SECONDS + 60))
until [ -n "$(installed_file)" ]; do
    ((SECONDS < deadline)) || { screenshot "$shots/browser-not-installed.png"; fail "not installed"; }
    sleep 0.3
done
grep -q "ProvidesPackage{$name}" "$(installed_file)" || fail "the installed file is not the package's"
[ -e "$prog/texmf/tex/latex/$other" ] && fail "the package not selected was installed too"
sleep 2
screenshot "$shots/browser-installed.png"

# The package is now selected in "Installed:"; Uninstall removes its files without a question.
keys "$dialog" alt+u
deadline=$((SECONDS + 30))
until [ -z "$(installed_file)" ]; do
    ((SECONDS < deadline)) || { screenshot "$shots/browser-not-removed.png"; fail "not uninstalled"; }
    sleep 0.3
done
[ -e "$prog/texmf/tex/latex/$name" ] && fail "the package folder stayed"
sleep 1
screenshot "$shots/browser-uninstalled.png"

# Locate file with an empty field: clicking the button asks for a name, the dialog stays.
click "$dialog" $((dw - 60)) $((dh - 60))
box=$(wait_box '^Quire$' 10) || { screenshot "$shots/browser-no-hint.png"; fail "no hint for an empty file name"; }
keys "$box" Return
sleep 0.5
xdotool search --onlyvisible --name '^Package Manager$' >/dev/null || fail "the hint closed the dialog"

# Locate file: the field left of the default button, Enter looks the file up.
click "$dialog" $((dw - 150)) $((dh - 58))
xdotool type --delay 50 article.cls
keys "$dialog" Return
deadline=$((SECONDS + 30))
until grep -q '^Found at .*/article\.cls' "$QUIRE_CONSOLE_TRACE"; do
    ((SECONDS < deadline)) || { screenshot "$shots/browser-not-found.png"; fail "no lookup result: $(cat "$QUIRE_CONSOLE_TRACE")"; }
    sleep 0.3
done
grep -q '^kpsearch for article.cls' "$QUIRE_CONSOLE_TRACE" || fail "no lookup line"
trace=$(sed -n 's/^See also //p' "$QUIRE_CONSOLE_TRACE" | tail -n 1)
[ -s "$trace" ] || fail "no search trace in '$trace'"
grep -q 'article.cls' "$trace" || fail "the trace does not follow the search"
sleep 1
screenshot "$shots/browser-located.png"

# Use CD or Local Archive: a path that does not exist is refused, a folder is read.
# ask_folder PATH: the notice, then the input box with the path typed in.
ask_folder() {
    keys "$dialog" alt+c
    box=$(wait_box '^Quire$' 10) || fail "no notice for the local archive"
    keys "$box" Return
    input=$(wait_window '^Load TeX Packages$' 10) || fail "no input box for the folder"
    keys "$input" ctrl+a
    xdotool type --delay 20 "$1"
    keys "$input" Return
}
ask_folder "$WORK/nowhere"
box=$(wait_box '^Quire$' 10) || fail "no message for a path that does not exist"
xdotool windowraise "$box"
sleep 0.5
screenshot "$shots/browser-invalid-path.png"
keys "$box" Return
sleep 1
ask_folder "$cd_folder"
sleep 2
xdotool windowraise "$dialog"
sleep 0.5
screenshot "$shots/browser-folder.png"

# Its package is the second line of "Available:" (between the two of the repository).
click "$dialog" $((dw * 3 / 4)) 61
keys "$dialog" alt+i
deadline=$((SECONDS + 30))
until [ -s "$prog/texmf/doc/latex/${name}d/${name}d-guide.dvi" ]; do
    ((SECONDS < deadline)) || { screenshot "$shots/browser-folder-not-installed.png"; fail "the folder's package was not installed"; }
    sleep 0.3
done
[ -s "$prog/texmf/tex/latex/${name}d/${name}d.sty" ] || fail "no run file of the folder's package"
sleep 1

# View Documentation offers the folder and the guide; the guide opens in the preview.
keys "$dialog" alt+d
chooser=$(wait_window '^Package Documentation$' 10) || { screenshot "$shots/browser-no-chooser.png"; fail "no documentation chooser"; }
sleep 0.5
screenshot "$shots/browser-chooser.png"
keys "$chooser" Down Return
deadline=$((SECONDS + 30))
until grep -q '^loaded: page 1 of 1' "$QUIRE_PREVIEW_TRACE"; do
    ((SECONDS < deadline)) || { screenshot "$shots/browser-no-guide.png"; fail "the guide was not opened"; }
    sleep 0.3
done
sleep 1
screenshot "$shots/browser-guide.png"
keys "$dialog" alt+u
deadline=$((SECONDS + 30))
while [ -e "$prog/texmf/tex/latex/${name}d" ]; do
    ((SECONDS < deadline)) || fail "the folder's package was not uninstalled"
    sleep 0.3
done

# Done: the databases are made again and the dialog closes.
touch "$WORK/before-done"
click "$dialog" $((dw - 40)) $((dh - 20))
deadline=$((SECONDS + 30))
while xdotool search --onlyvisible --name '^Package Manager$' >/dev/null 2>&1; do
    ((SECONDS < deadline)) || { screenshot "$shots/browser-open-after-done.png"; fail "Done did not close the dialog"; }
    sleep 0.3
done
[ "$prog/texmf/ls-R" -nt "$WORK/before-done" ] || fail "Done did not regenerate the file database"

# The settings are saved at exit: Internet access on, and missing files asked about again.
keys "$win" alt+f x
wait_exit "$APP_PID" 30 >/dev/null
[ "$(setting Settings NetAccess)" = "dword:00000001" ] || fail "NetAccess: $(setting Settings NetAccess)"
[ "$(setting Prompts JITinstall)" = "dword:00000001" ] || fail "JITinstall: $(setting Prompts JITinstall)"
[ "$(setting Settings TPMrepository)" = "\"$cd_folder\"" ] || fail "TPMrepository: $(setting Settings TPMrepository)"
echo "package browser: ok"
