#!/usr/bin/env bash
# The graphics wizard in the real program: a document without graphicx gets a
# PNG photo from its own folder and an EPS drawing from a folder below it,
# each through Insert > Graphic, the file dialog and "Graphic Properties" with
# a typed width. The copies and records land in converted_graphics, the
# preamble gains graphicx and one \graphicspath block, both commands carry
# their sizes; latex through the program opens the preview (whose pictures
# come through dvips), and pdflatex makes a PDF holding both pictures.
source "$(dirname "$0")/gui_lib.sh"
shots=${SCREENSHOT_DIR:-$WORK}
docs="$WORK/docs"
mkdir -p "$docs/figs"
export QUIRE_PREVIEW_TRACE="$WORK/preview.trace"
: >"$QUIRE_PREVIEW_TRACE"

# A 160x120 colour photo and a drawing of a blue circle beside a red square.
python3 - "$docs/photo.png" <<'PY' || fail "no photo"
import struct, sys, zlib
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
w, h = 160, 120
rows = b''.join(b'\0' + b''.join(bytes([x * 255 // w, y * 255 // h, 128 if (x // 20 + y // 20) % 2 else 220])
                                  for x in range(w)) for y in range(h))
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY
cat >"$docs/figs/drawing.eps" <<'EPS'
%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 200 100
%%EndComments
0 0 1 setrgbcolor 4 setlinewidth 50 50 40 0 360 arc stroke
1 0 0 setrgbcolor 110 10 80 80 rectfill
showpage
%%EOF
EPS
printf '%s\n' '\documentclass{article}' '\begin{document}' 'Two pictures follow.' '' \
    '\end{document}' >"$docs/paper.tex"

# A fresh program directory makes its formats on a TEX= request first.
if [ ! -s "$(dirname "$QUIRE")/texmf-var/formats/pdfetex/latex.fmt" ]; then
    printf '%s\n' '\documentclass{article}' '\begin{document}' 'x' '\end{document}' >"$WORK/first.tex"
    (cd "$WORK" && exec "$QUIRE" -TEX=first.tex) >"$WORK/quire.log" 2>&1 &
    APP_PID=$!
    PIDS+=("$APP_PID")
    wait_exit "$APP_PID" 150 || fail "making the formats ended with status $?"
fi

quiet_settings
start_quire -nologo "$docs/paper.tex"
win=$(main_window) || fail "no main window"
xdotool windowmove "$win" 0 0 windowsize "$win" 1100 900
sleep 2
xdotool mousemove --window "$win" 600 300 click 1
sleep 0.4

# insert_graphic FILE WIDTH: Insert > Graphic, the file, the width in inches, Insert.
insert_graphic() {
    keys "$win" ctrl+End Up
    # Insert > Language shares the mnemonic g: a press selects one of the two in turn, a
    # language dialog that opens instead is cancelled and the menu asked again.
    local chooser props try
    for try in 1 2 3; do
        keys "$win" alt+i g Return
        chooser=$(wait_window '^Choose a graphics file to insert$' 3) && break
        if other=$(wait_window '^Select the language for this document$' 1); then
            keys "$other" Escape
            sleep 0.5
        fi
    done
    [ -n "$chooser" ] || {
        screenshot "$shots/graphics-no-chooser.png"
        fail "no file dialog for $1"
    }
    sleep 0.5
    xdotool type --delay 20 "$1"
    sleep 0.5
    keys "$chooser" Return
    props=$(wait_window '^Graphic Properties$' 30) || {
        screenshot "$shots/graphics-no-properties.png"
        fail "no Graphic Properties for $1"
    }
    sleep 0.5
    keys "$props" ctrl+a
    xdotool type --delay 50 "$2"
    keys "$props" Tab
    screenshot "$shots/graphics-properties-$(basename "$1").png"
    keys "$props" Return
    for _ in $(seq 1 50); do
        xdotool search --onlyvisible --name '^Graphic Properties$' >/dev/null 2>&1 || break
        sleep 0.1
    done
    sleep 0.5
}
insert_graphic "$docs/photo.png" 2
insert_graphic "$docs/figs/drawing.eps" 3
keys "$win" ctrl+s
sleep 1
screenshot "$shots/graphics-inserted.png"

cg="$docs/converted_graphics"
for f in photo.eps photo.src drawing.pdf drawing.src; do
    [ -s "$cg/$f" ] || fail "converted_graphics lacks $f"
done
[ -e "$cg/photo.pdf" ] && fail "a PDF copy was made of a PNG"
[ "$(cat "$cg/photo.src")" = photo.png ] || fail "photo.src: $(cat "$cg/photo.src")"
[ "$(cat "$cg/drawing.src")" = figs/drawing.eps ] || fail "drawing.src: $(cat "$cg/drawing.src")"
tex="$docs/paper.tex"
[ "$(grep -c '^\\usepackage{graphicx}$' "$tex")" = 1 ] || fail "graphicx not added once: $(cat "$tex")"
[ "$(grep -c '\\graphicspath' "$tex")" = 1 ] || fail "not one \\graphicspath: $(cat "$tex")"
grep -q '^    {converted_graphics/}% inserted by Quire$' "$tex" || fail "no converted_graphics entry"
grep -q '^    {figs/}% inserted by Quire$' "$tex" || fail "no figs entry"
grep -q '\\includegraphics\[width=2in,height=1\.5in,keepaspectratio\]{photo}' "$tex" ||
    fail "photo command: $(cat "$tex")"
grep -q '\\includegraphics\[bb=0 0 200 100,width=3in,height=1\.5in,keepaspectratio\]{drawing}' "$tex" ||
    fail "drawing command: $(cat "$tex")"
# The preamble comes before the text.
awk '/graphicx/ { g = NR } /begin\{document\}/ { b = NR } END { exit !(g && g < b) }' "$tex" ||
    fail "graphicx is not in the preamble"

# A picture on the clipboard: Paste offers the wizard, the picture is saved as a bitmap and
# inserted like any other (with its box, and a PDF copy since pdfTeX reads no BMP).
xclip -quiet -selection clipboard -t image/png -i "$docs/photo.png" >/dev/null 2>&1 &
PIDS+=("$!")
sleep 1
keys "$win" ctrl+End Up ctrl+v
# The question's window is named like the main window.
ask=""
for _ in $(seq 1 200); do
    ask=$(xdotool search --onlyvisible --name '^Quire$' 2>/dev/null | grep -vx "$win" | head -n 1)
    [ -n "$ask" ] && break
    sleep 0.1
done
[ -n "$ask" ] || { screenshot "$shots/graphics-no-paste.png"; fail "no paste question"; }
sleep 0.5
# Yes is the right-hand button along the question's bottom edge.
eval "$(xdotool getwindowgeometry --shell "$ask")"
xdotool mousemove $((X + WIDTH * 3 / 4)) $((Y + HEIGHT - 16)) click 1
saver=$(wait_window '^First, pick a filename for your graphics object$' 20) ||
    { screenshot "$shots/graphics-no-bmp-name.png"; fail "no file name for the pasted picture"; }
sleep 0.5
xdotool type --delay 20 "$docs/pasted.bmp"
sleep 0.5
# Save is the right-hand button in the dialog's bottom corner.
eval "$(xdotool getwindowgeometry --shell "$saver")"
xdotool mousemove $((X + WIDTH - 45)) $((Y + HEIGHT - 40)) click 1
props=$(wait_window "^Graphic Properties\$" 30) || { screenshot "$shots/graphics-paste-no-props.png"; fail "no Graphic Properties for the pasted picture"; }
sleep 0.5
keys "$props" ctrl+a
xdotool type --delay 50 "1"
keys "$props" Tab
screenshot "$shots/graphics-properties-pasted.png"
keys "$props" Return
sleep 1
screenshot "$shots/graphics-pasted.png"
keys "$win" ctrl+s
sleep 1
for f in pasted.eps pasted.pdf pasted.src; do
    [ -s "$cg/$f" ] || fail "converted_graphics lacks $f after the paste"
done
[ "$(head -c 2 "$docs/pasted.bmp")" = BM ] || fail "the pasted picture is not a bitmap file"
grep -q '\\includegraphics\[bb=0 0 [0-9]* [0-9]*,width=1in,height=0\.75in,keepaspectratio\]{pasted}' "$tex" ||
    fail "pasted command: $(grep includegraphics "$tex")"

# latex through the program; the preview shows the page, its pictures made by dvips.
keys "$win" ctrl+t
# The new labels ask for a second run: Typeset Again, the proposed button.
if result=$(wait_window '^Finished Typesetting!$' 60); then
    sleep 0.5
    keys "$result" Return
fi
deadline=$((SECONDS + 90))
until grep -q '^loaded: page 1 of ' "$QUIRE_PREVIEW_TRACE"; do
    ((SECONDS < deadline)) || { screenshot "$shots/graphics-no-preview.png"; fail "no preview"; }
    sleep 0.2
done
pages=$(grep -o 'Output written on paper.dvi ([0-9]* page' "$docs/paper.log" | grep -o '([0-9]*' | tr -d '(')
[ -n "$pages" ] || fail "latex wrote no page"
grep -q "^loaded: page 1 of $pages\$" "$QUIRE_PREVIEW_TRACE" ||
    fail "the preview does not show the typeset document: $(cat "$QUIRE_PREVIEW_TRACE")"
grep -q '^!' "$docs/paper.log" && fail "latex reported an error"
sleep 4
screenshot "$shots/graphics-preview.png"
# dvips finds both pictures through the \graphicspath and writes them into the PostScript.
(cd "$docs" && dvips -q -o "$WORK/paper.ps" paper.dvi) || fail "dvips failed"
grep -q 'rectfill' "$WORK/paper.ps" || fail "the drawing is not in the PostScript"
grep -q '%%Creator: Quire' "$WORK/paper.ps" || fail "the photo's EPS is not in the PostScript"

# pdflatex reads the PNG itself and the drawing's PDF copy.
(cd "$docs" && pdflatex -interaction=nonstopmode paper.tex >"$WORK/pdflatex.out" 2>&1) ||
    fail "pdflatex failed: $(tail -20 "$WORK/pdflatex.out")"
images=$(pdfimages -list "$docs/paper.pdf" | tail -n +3 | wc -l)
[ "$images" -ge 1 ] || fail "the PDF holds no photo"
grep -q "photo.png" "$docs/paper.log" || fail "pdflatex did not read the PNG itself"
grep -q 'converted_graphics//*drawing.pdf' "$docs/paper.log" || fail "pdflatex did not use the drawing's PDF: $(grep -o "[^ ]*drawing[^ ]*" "$docs/paper.log")"

keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
echo PASS
