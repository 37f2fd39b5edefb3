#!/usr/bin/env bash
# A DVI file whose fonts exist only as METAFONT source, opened in the preview
# on a fresh configuration (its own home, so no bitmap font is made yet): the
# page is shown at once while the fonts are made in the background, one line
# per font in the Output bar, and the text appears by itself when they arrive.
source "$(dirname "$0")/gui_lib.sh"
shots=${SCREENSHOT_DIR:-$WORK}
docs="$WORK/docs"
mkdir -p "$docs"
export QUIRE_PREVIEW_TRACE="$WORK/preview.trace"
: > "$QUIRE_PREVIEW_TRACE"
# Fonts that exist only as METAFONT source, in twelve sizes: METAFONT takes a few seconds
# over them.
{
    echo '\nopagenumbers'
    for m in 0 1 2 3 4 5; do
        echo "\\font\\a=cmvtti10 scaled \\magstep$m \\font\\b=cmssbxo10 scaled \\magstep$m"
        echo '\a Typewriter \b Sans\par'
    done
    echo '\bye'
} > "$docs/logos.tex"
fonts=12
(cd "$docs" && tex -interaction=batchmode logos.tex >/dev/null 2>&1) || fail "tex failed"
[ -s "$docs/logos.dvi" ] || fail "no DVI"
find "$HOME" -name '*pk' | grep -q . && fail "bitmap fonts exist before the start"

# The darkness (0 to 1) of the preview's canvas in a screenshot, the window being at 0, 0.
darkness() {
    local x y w h
    read -r x y w h <<<"$(grep '^canvas: ' "$QUIRE_PREVIEW_TRACE" | tail -n 1 | cut -c9-)"
    convert "$1" -colorspace gray -crop "${w}x${h}+${x}+${y}" +repage -format '%[fx:1-mean]' info:
}

quiet_settings
start_quire -nologo "$docs/logos.dvi"
win=$(main_window) || fail "no main window"
xdotool windowmove "$win" 0 0 windowsize "$win" 1000 700
deadline=$((SECONDS + 30))
until grep -q '^canvas: ' "$QUIRE_PREVIEW_TRACE"; do
    ((SECONDS < deadline)) || fail "the preview did not open"
    sleep 0.1
done
arrived=$(grep -c '^redrawn' "$QUIRE_PREVIEW_TRACE")
screenshot "$shots/bitmap-fonts-before.png"
((arrived < fonts)) || fail "all fonts arrived before the first look"

# The fonts arrive and the page is drawn again without any action.
deadline=$((SECONDS + 120))
until (($(grep -c '^redrawn' "$QUIRE_PREVIEW_TRACE") >= fonts)); do
    ((SECONDS < deadline)) || { screenshot "$shots/bitmap-fonts-failed.png"; fail "no font arrived"; }
    sleep 0.5
done
sleep 1
screenshot "$shots/bitmap-fonts-after.png"
find "$HOME" -name 'cmvtti10.*pk' | grep -q . || fail "no bitmap font in the user's var tree"

before=$(darkness "$shots/bitmap-fonts-before.png")
after=$(darkness "$shots/bitmap-fonts-after.png")
awk -v b="$before" -v a="$after" 'BEGIN { exit !(a > b + 0.01) }' \
    || fail "the page did not get darker when the fonts arrived ($before -> $after)"
echo "canvas darkness with $arrived of $fonts fonts $before, with all $after"
kill "$APP_PID" 2>/dev/null
exit 0
