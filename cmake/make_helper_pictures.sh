#!/bin/sh
# Makes the helper's button pictures: each NAME.txt of SOURCE-DIR holds the cell size in
# pixels (width height) and then one piece of LaTeX per button. The pieces are typeset by
# latex in a row of cells, the row is drawn by the previewer's renderer (dvirender) and cut
# out as the picture strip OUT-DIR/NAME.bmp, the buttons' images side by side.
#
#   make_helper_pictures.sh DVIRENDER SOURCE-DIR OUT-DIR
set -eu
dvirender=$1
src=$2
out=$3
dpi=144 # two pixels a big point: cell sizes in pixels are whole big points when even
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/quirehelperXXXXXX")
trap 'rm -rf "$work"' EXIT
for list in "$src"/*.txt; do
    name=$(basename "$list" .txt)
    read -r width height <"$list"
    count=$(($(wc -l <"$list") - 1))
    {
        printf '%s\n' '\documentclass{article}' '\usepackage{amsmath,amssymb}' \
            '\pagestyle{empty}' '\hoffset=-1in \voffset=-1in \oddsidemargin=0pt' \
            '\topmargin=0pt \headheight=0pt \headsep=0pt \topskip=0pt \parindent=0pt' \
            '\textwidth=20in \textheight=20in'
        printf '\\newcommand\\cell[1]{\\hbox to %dbp{\\hss\\vbox to %dbp{\\vss\\hbox{#1}\\vss}\\hss}}\n' \
            $((width / 2)) $((height / 2))
        printf '%s\n' '\begin{document}' '\hbox{%'
        tail -n +2 "$list" | sed 's/^\(.*\)$/\\cell{\1}%/'
        printf '%s\n' '}' '\end{document}'
    } >"$work/$name.tex"
    (cd "$work" && latex -interaction=batchmode -halt-on-error "$name.tex" >/dev/null) || {
        echo "latex could not typeset the pictures of $name (see $work/$name.log)" >&2
        trap - EXIT
        exit 1
    }
    "$dvirender" --dpi $dpi --aa --pages 1-1 -o "$work/$name-%d.png" "$work/$name.dvi" >/dev/null
    convert "$work/$name-1.png" -crop "$((width * count))x${height}+0+0" +repage \
        -type TrueColor "BMP3:$out/$name.bmp.tmp"
    mv "$out/$name.bmp.tmp" "$out/$name.bmp"
done
