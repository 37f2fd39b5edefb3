#!/usr/bin/env bash
# The Font List window: a Type 1 font file with its AFM and a TrueType font of the desktop are
# added to the user's tree (a TeX name in use is refused and can be changed), a document using
# the new fonts typesets, shows in the preview and dvips embeds the Type 1 font, and the
# character table of the new font is typeset through plain TeX.
source "$(dirname "$0")/gui_lib.sh"
shots=${SCREENSHOT_DIR:-$WORK}
prog="$(dirname "$QUIRE")"
urw=/usr/share/texlive/texmf-dist/fonts
[ -r "$urw/type1/urw/times/utmr8a.pfb" ] || { echo "SKIP: no URW fonts"; exit 0; }
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR" "$WORK/in" "$WORK/docs"
cp "$urw/type1/urw/times/utmr8a.pfb" "$WORK/in/times.pfb"
cp "$urw/afm/urw/times/utmr8a.afm" "$WORK/in/times.afm"
user="$XDG_DATA_HOME/Quire/My TeXMF"
map="$user/dvips/base/user.map"
# The chooser lists the desktop's TrueType files in path order.
bold=$(fc-list : file | sed 's/: *$//' | grep -i '\.ttf$' | sort -u | grep -n '/DejaVuSans-Bold\.ttf$' | cut -d: -f1)
[ -n "$bold" ] || fail "fontconfig does not list DejaVuSans-Bold.ttf"

# The naked-font question is switched off in the settings.
EXTRA_SETTINGS=$'["Software/Marlowe Inc/Quire6/Prompts"]\n"NakedFont"=dword:00000000'
quiet_settings
start_quire -nologo
win=$(main_window 30) || fail "no main window"
sleep 2
xdotool windowsize "$win" 1000 760
xdotool windowmove "$win" 0 0
sleep 0.5
keys "$win" alt+o x
list=$(wait_window '^Font List$' 30) || { screenshot "$shots/fonts-no-list.png"; fail "no Font List"; }
xdotool windowmove "$list" 100 100
sleep 1
screenshot "$shots/fonts-list.png"
# click BUTTON-OFFSET-X BUTTON-OFFSET-Y: a point of the Font List window.
click() {
    eval "$(xdotool getwindowgeometry --shell "$list")"
    xdotool mousemove $((X + $1)) $((Y + $2)) click 1
}
eval "$(xdotool getwindowgeometry --shell "$list")"
button_y=$((HEIGHT - 26))
add_file_x=$((WIDTH - 165))
add_desktop_x=$((WIDTH - 320))
table_x=75

# A Type 1 font file: its Berry name is taken by TeX Live's own utmr8r.
click "$add_file_x" "$button_y"
sleep 2
xdotool type --delay 30 "$WORK/in/times.pfb"
xdotool key Return
wait_window '^Font to Add$' 20 >/dev/null || { screenshot "$shots/fonts-no-dialog.png"; fail "no Font to Add dialog"; }
sleep 1
screenshot "$shots/fonts-add-type1.png"
xdotool key Return
sleep 1.5
screenshot "$shots/fonts-name-taken.png"
xdotool key Return
sleep 1
wait_window '^Font to Add$' 5 >/dev/null || fail "the dialog did not stay open for another name"
[ -e "$map" ] && grep -q utmr8r "$map" && fail "a TeX name in use was installed"
xdotool key ctrl+a
xdotool type xutmr8r
xdotool key Return
deadline=$((SECONDS + 20))
until grep -q '^xutmr8r ' "$map" 2>/dev/null; do
    ((SECONDS < deadline)) || { screenshot "$shots/fonts-not-added.png"; fail "no map line for xutmr8r"; }
    sleep 0.2
done
grep -qx 'xutmr8r NimbusRomNo9L-Regu " TeXBase1Encoding ReEncodeFont " <8r.enc <xutmr8a.pfb' "$map" ||
    fail "wrong map line: $(cat "$map")"
cmp -s "$WORK/in/times.pfb" "$user/fonts/pfb/urw/xutmr8a.pfb" || fail "outline not copied"
[ -s "$user/fonts/tfm/urw/xutmr8r.tfm" ] || fail "no metrics"
sleep 1
screenshot "$shots/fonts-added-type1.png"

# A TrueType font of the desktop.
click "$add_desktop_x" "$button_y"
sleep 2
chooser=$(wait_window '^Add Windows Font$' 20) || { screenshot "$shots/fonts-no-chooser.png"; fail "no chooser"; }
keys "$chooser" Home
for ((i = 1; i < bold; i++)); do xdotool key Down; done
sleep 0.5
screenshot "$shots/fonts-chooser.png"
xdotool key Return
wait_window '^Font to Add$' 20 >/dev/null || fail "no Font to Add dialog for the desktop font"
sleep 1
screenshot "$shots/fonts-add-desktop.png"
xdotool key Return
deadline=$((SECONDS + 20))
until grep -q '^dejvsb ' "$map" 2>/dev/null; do
    ((SECONDS < deadline)) || { screenshot "$shots/fonts-desktop-not-added.png"; fail "no map line for dejvsb"; }
    sleep 0.2
done
grep -qx 'dejvsb DejaVuSans-Bold <<DejaVuSans-Bold.ttf' "$map" || fail "wrong map line: $(cat "$map")"
[ -s "$user/fonts/tfm/user/dejvsb.tfm" ] || fail "no metrics for dejvsb"
sleep 1
screenshot "$shots/fonts-added-desktop.png"

# The character table of the selected new font, through plain TeX.
click "$table_x" "$button_y"
deadline=$((SECONDS + 60))
until grep -q 'Output written on dejvsb.dvi' "$TMPDIR/dejvsb.log" 2>/dev/null; do
    ((SECONDS < deadline)) || { screenshot "$shots/fonts-no-table.png"; fail "no character table"; }
    sleep 0.3
done
sleep 3
keys "$list" Escape
sleep 2
screenshot "$shots/fonts-table.png"

# A LaTeX document with both new fonts typesets; dvips embeds the Type 1 font of its second page
# (dvips reads no TrueType font: that one is for the preview and pdfTeX).
printf '%s\n' '\documentclass{article}' '\font\tone=xutmr8r at 24pt \font\ttwo=dejvsb at 24pt' \
    '\begin{document}' '\tone Hello Type One\par\ttwo Hello True Type\newpage' \
    '\tone Page two' '\end{document}' > "$WORK/docs/uses.tex"
"$QUIRE" "$WORK/docs/uses.tex" >/dev/null 2>&1 &
sleep 3
win=$(main_window 10) || fail "no main window"
xdotool mousemove --window "$win" 600 300 click 1
sleep 0.4
keys "$win" ctrl+t
deadline=$((SECONDS + 60))
until grep -q 'Output written on uses.dvi' "$WORK/docs/uses.log" 2>/dev/null; do
    ((SECONDS < deadline)) || { screenshot "$shots/fonts-no-dvi.png"; fail "the document did not typeset"; }
    sleep 0.3
done
sleep 4
screenshot "$shots/fonts-preview.png"
# The page of the preview (the right part of the main window) shows the two lines.
ink=$(convert "$shots/fonts-preview.png" -crop 600x300+300+200 -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$ink" 'BEGIN { exit !(m < 0.985) }' || fail "the preview shows no text (mean $ink)"
(cd "$WORK/docs" && env -i PATH=/usr/bin:/bin HOME="$HOME" TEXMFCNF="$prog/texmf-wyn/web2c:" \
    TEXMFLOCAL="$prog/texmf-wyn" VARTEXMF="$prog/texmf-var" MYTEXMF="$user" dvips -q -pp 2 uses.dvi -o uses.ps) ||
    fail "dvips failed"
grep -q '%%BeginFont: NimbusRomNo9L-Regu' "$WORK/docs/uses.ps" || fail "dvips did not embed the Type 1 font"
echo "PASS"
