#!/usr/bin/env bash
# Printing, copying and the word count from the preview, against a private print service
# (cupsd on a loopback port with a PostScript queue, tests/support/print_server.sh): a
# five-page DVI printed with "Pages" 2 to 4 reaches the queue as three pages in order under
# the document's name; Print to file writes PostScript with the same pages; a 1 x 0.5 inch
# selection copied is a 300 x 150 pixel picture on the clipboard (read with xclip); Word Count writes its log; -PRINT= prints and ends with status 0
# without storing the window placement.
source "$(dirname "$0")/gui_lib.sh"
shots=${SCREENSHOT_DIR:-$WORK}
docs="$WORK/docs"
server="$WORK/server"
mkdir -p "$docs"
export QUIRE_PREVIEW_TRACE="$WORK/preview.trace"
: > "$QUIRE_PREVIEW_TRACE"
port=$(bash "$(dirname "$0")/../support/print_server.sh" start "$server") || fail "no print service"
stop_server() { bash "$(dirname "$0")/../support/print_server.sh" stop "$server"; }
trap 'stop_server; cleanup' EXIT
export CUPS_SERVER="127.0.0.1:$port"

{
    echo '\documentclass{article}\begin{document}'
    for i in 1 2 3 4 5; do echo "This is page number $i of the paper.\newpage"; done
    echo '\end{document}'
} > "$docs/five.tex"
(cd "$docs" && latex -interaction=batchmode five.tex >/dev/null 2>&1) || fail "latex failed"

# page_numbers FILE -> the numbers of the "This is page number N" lines, in order
page_numbers() {
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$1.pdf" "$1" >/dev/null 2>&1
    pdftotext "$1.pdf" - | grep -o 'This is page number [0-9]*' | awk '{print $5}' | tr '\n' ' '
}
# jobs_ended -> how many jobs the service has finished
jobs_ended() { lpstat -h "$CUPS_SERVER" -W completed -o Quirelaser 2>/dev/null | wc -l; }
wait_jobs() {
    local deadline=$((SECONDS + 60))
    until [ "$(jobs_ended)" -ge "$1" ]; do
        ((SECONDS < deadline)) || fail "the service did not finish job $1"
        sleep 0.3
    done
}
# wait_trace REGEX [SECONDS [COUNT]]: waits until COUNT (1) lines of the trace match
wait_trace() {
    local deadline=$((SECONDS + ${2:-30}))
    until [ "$(grep -c "$1" "$QUIRE_PREVIEW_TRACE")" -ge "${3:-1}" ]; do
        ((SECONDS < deadline)) || { screenshot "$shots/print-failed.png"; fail "no '$1' in the trace"; }
        sleep 0.2
    done
}

quiet_settings
start_quire -nologo "$docs/five.dvi"
win=$(main_window) || fail "no main window"
xdotool windowmove "$win" 0 0 windowsize "$win" 1000 700
wait_trace '^loaded: page 1 of 5$' 60
sleep 1.5

# File > Print, Pages 2 to 4.
keys "$win" ctrl+p
dialog=$(wait_window '^Print$' 20) || { screenshot "$shots/print-failed.png"; fail "no Print dialog"; }
sleep 0.5
keys "$dialog" alt+g Tab ctrl+a 2 Tab ctrl+a 4
sleep 0.3
screenshot "$shots/print-dialog.png"
keys "$dialog" Return
wait_trace '^printed: yes$' 60
wait_jobs 1
# The service's page log names each finished job.
deadline=$((SECONDS + 20))
until grep -q ' total five.dvi"$' "$server/log/page_log" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the job is not named after the document: $(cat "$server/log/page_log")"
    sleep 0.2
done
[ "$(page_numbers "$server/out/Quirelaser.out")" = "2 3 4 " ] ||
    fail "the queue received pages '$(page_numbers "$server/out/Quirelaser.out")', not 2 3 4"

# The same pages to a file.
keys "$win" ctrl+p
dialog=$(wait_window '^Print$' 20) || fail "no Print dialog the second time"
sleep 0.5
keys "$dialog" alt+g Tab ctrl+a 2 Tab ctrl+a 4 alt+l Return
save=$(wait_window '^Print to File$' 20) || { screenshot "$shots/print-failed.png"; fail "no Print to File box"; }
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 20 "printed.ps"   # in the document's folder, proposed
sleep 0.5
# The first Return may only take the name field's completion.
for _ in 1 2 3; do
    xdotool search --onlyvisible --name '^Print to File$' >/dev/null 2>&1 || break
    xdotool key Return
    sleep 1
done
wait_trace '^printed: yes$' 60 2
[ -s "$docs/printed.ps" ] || { screenshot "$shots/print-failed.png"; fail "nothing printed to the file"; }
head -c 4 "$docs/printed.ps" | grep -q '%!PS' || fail "the file is not PostScript"
[ "$(page_numbers "$docs/printed.ps")" = "2 3 4 " ] || fail "the file has pages '$(page_numbers "$docs/printed.ps")'"

# A 1 x 0.5 inch selection at 120 dpi (zoomed down to 30, then up three steps), copied.
keys "$win" alt+v z d alt+v z d alt+v z d alt+v z d alt+v z d alt+v z d alt+v z d alt+v z d
keys "$win" alt+v z u alt+v z u alt+v z u
deadline=$((SECONDS + 10))
until grep '^status: ' "$QUIRE_PREVIEW_TRACE" | tail -n 1 | grep -q '|120 DPI|'; do
    ((SECONDS < deadline)) || fail "could not zoom to 120 dpi: $(grep '^status: ' "$QUIRE_PREVIEW_TRACE" | tail -n 1)"
    sleep 0.2
done
keys "$win" alt+v t s
read -r cx cy _ _ <<<"$(grep '^canvas: ' "$QUIRE_PREVIEW_TRACE" | tail -n 1 | cut -c9-)"
x=$((cx + 20 + 120)); y=$((cy + 20 + 120))
xdotool mousemove "$x" "$y" mousedown 1
sleep 0.2
xdotool mousemove $((x + 60)) $((y + 30))
sleep 0.2
xdotool mousemove $((x + 120)) $((y + 60))
sleep 0.2
xdotool mouseup 1
sleep 0.5
keys "$win" ctrl+c
wait_trace '^copied: page 1$' 30
screenshot "$shots/print-copied.png"
size=$(xclip -selection clipboard -t image/png -o 2>/dev/null | identify -format '%w %h' - 2>/dev/null)
[ "$size" = "300 150" ] || fail "the clipboard holds a picture of '$size', not 300 x 150"

# Word Count of the selected area, then of the whole document; the log opens in the editor.
keys "$win" alt+o w
box=$(wait_window '^Quire$' 30) || { screenshot "$shots/print-failed.png"; fail "no word count box"; }
sleep 0.5
screenshot "$shots/print-word-count.png"
keys "$box" Return
wait_trace '^word count done$' 30
grep -q 'for selected text' "$docs/five.wcl" || fail "the selection was not counted alone"
[ -s "$docs/five.wcl" ] || fail "no word count log"
grep -q 'Total word count' "$docs/five.wcl" || fail "the log has no total"

kill "$APP_PID" 2>/dev/null
wait "$APP_PID" 2>/dev/null

# -PRINT= prints all pages to the default printer and ends with status 0; the stored window
# placement stays as it was.
quiet_settings
before=$(jobs_ended)
start_quire -nologo "-PRINT=$docs/five.dvi"
wait_exit "$APP_PID" 120
status=$?
[ "$status" = 0 ] || fail "-PRINT= ended with status $status"
wait_jobs $((before + 1))
[ "$(page_numbers "$server/out/Quirelaser.out")" = "1 2 3 4 5 " ] || fail "-PRINT= did not print the five pages"
[ -z "$(setting Window Left)" ] || fail "-PRINT= stored the window placement"
exit 0
