#!/usr/bin/env bash
# Export to PDF through the program's own commands: a ten-page LaTeX document
# in the preview, File > Export > PDF, all pages, a title typed in the "PDF
# Export" dialog, the proposed name taken in the Save As box; the PDF is made
# and handed to the desktop's viewer (a stand-in xdg-open first on the path
# that records what it is given). A PDF named on the command line goes to the
# same viewer and opens no window; a PostScript file opens as its pages.
source "$(dirname "$0")/gui_lib.sh"
shots=${SCREENSHOT_DIR:-$WORK}
docs="$WORK/my docs"
mkdir -p "$docs" "$WORK/bin"
export QUIRE_PREVIEW_TRACE="$WORK/preview.trace"
: > "$QUIRE_PREVIEW_TRACE"
opened="$WORK/opened.txt"
cat > "$WORK/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$@" >> '$opened'
SH
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"

{
    echo '\documentclass{article}\begin{document}'
    for i in 1 2 3 4 5 6 7 8 9 10; do echo "This is page number $i of the paper.\newpage"; done
    echo '\end{document}'
} > "$docs/paper.tex"
(cd "$docs" && latex -interaction=batchmode paper.tex >/dev/null 2>&1) || fail "latex failed"
[ -s "$docs/paper.dvi" ] || fail "no DVI"
printf '%%PDF-1.4\n%%%%EOF\n' > "$docs/given.pdf"
cat > "$docs/two.ps" <<'PS'
%!PS-Adobe-3.0
%%Pages: 2
%%EndComments
%%Page: 1 1
/Helvetica findfont 30 scalefont setfont 72 600 moveto (First) show showpage
%%Page: 2 2
/Helvetica findfont 30 scalefont setfont 72 600 moveto (Second) show showpage
%%EOF
PS

quiet_settings
start_quire -nologo "$docs/paper.dvi" "$docs/given.pdf"
win=$(main_window) || fail "no main window"
xdotool windowmove "$win" 0 0 windowsize "$win" 1000 700
deadline=$((SECONDS + 60))
until grep -q '^loaded: page 1 of 10$' "$QUIRE_PREVIEW_TRACE"; do
    ((SECONDS < deadline)) || fail "the preview did not open"
    sleep 0.2
done
grep -qx "$docs/given.pdf" "$opened" || fail "the PDF was not handed to the viewer"
xdotool search --name 'given.pdf' >/dev/null 2>&1 && fail "a window opened for the PDF"
sleep 1
keys "$win" alt+f e p
pages=$(wait_window '^Export Page\(s\)$' 20) || { screenshot "$shots/export-failed.png"; fail "no page choice"; }
keys "$pages" Return
info=$(wait_window '^PDF Export$' 20) || fail "no PDF Export dialog"
xdotool type --delay 30 'Results (final) \ draft'
sleep 0.3
screenshot "$shots/export-pdf-dialog.png"
keys "$info" Return
save=$(wait_window '^Save As$' 20) || fail "no Save As box"
sleep 0.5
keys "$save" Return
deadline=$((SECONDS + 90))
until grep -qx "$docs/paper.pdf" "$opened" 2>/dev/null; do
    ((SECONDS < deadline)) || { screenshot "$shots/export-failed.png"; fail "the PDF was not made and shown"; }
    sleep 0.5
done
screenshot "$shots/export-done.png"
pdfinfo "$docs/paper.pdf" | grep -q '^Pages: *10$' || fail "the PDF does not have 10 pages"
pdfinfo "$docs/paper.pdf" | grep -qF 'Results (final) \ draft' || fail "the title did not survive"
pdftotext "$docs/paper.pdf" - | grep -q 'page number 7 of the paper' || fail "the text is not there"

# With a preview open, Help > Tip of the Day is not taken for a ruler unit (their ids once
# were the same).
keys "$win" alt+h t
tip=$(wait_window '^Tip of the Day$' 10) || { screenshot "$shots/export-failed.png"; fail "Tip of the Day did not open over a preview"; }
keys "$tip" Escape
sleep 0.5

# A PostScript file opened through File > Open shows its pages.
keys "$win" ctrl+o
open=$(wait_window '^Open' 20) || fail "no Open box"
sleep 0.5
xdotool key ctrl+l
xdotool type --delay 20 "$docs/two.ps"
sleep 1
# The first Return may only take the name field's completion.
for _ in 1 2 3; do
    xdotool search --onlyvisible --name '^Open' >/dev/null 2>&1 || break
    xdotool key Return
    sleep 1
done
deadline=$((SECONDS + 30))
until grep -q '^loaded: page 1 of 2$' "$QUIRE_PREVIEW_TRACE"; do
    ((SECONDS < deadline)) || { screenshot "$shots/export-failed.png"; fail "the PostScript file did not open as two pages"; }
    sleep 0.2
done
sleep 1
screenshot "$shots/export-postscript-document.png"
kill "$APP_PID" 2>/dev/null
exit 0
