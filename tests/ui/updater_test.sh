#!/usr/bin/env bash
# The update program on a copy of the staged program directory: a signed update folder made by
# the publisher's tool from a changed copy, served on the loopback address; the running program
# is asked to close, the copy is brought up to date and the program comes back with /updated.
# A tampered file is then refused and the copy stays as it was.
source "$(dirname "$0")/gui_lib.sh"
PUBLISH=${2:?path of publish-update}
STAGE=$(dirname "$QUIRE")
SHOTS=${SCREENSHOT_DIR:-$WORK}
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"
quiet_settings
# The last update a day ago: too recent for the reminder, old enough to see /updated record it.
started=$(date +%s)
sed -i "s/^\"LastUpdate\"=.*/\"LastUpdate\"=dword:$(printf %08x $((started - 86400)))/" \
    "$QUIRE_CONFIG_HOME/HKCU.conf"

INST="$WORK/inst"
NEXT="$WORK/next"
# Served as the program's update location: <base>/update/6/release/.
SITE="$WORK/site"
OUT="$SITE/update/6/release"
cp -a "$STAGE" "$INST" || fail "cannot copy the program directory"
echo "to be removed" > "$INST/obsolete.txt"
echo "moved content" > "$INST/oldname.txt"
cp -a "$INST" "$NEXT"
echo "% one more tip" >> "$NEXT/tips.txt"
mkdir -p "$NEXT/Samples/new"
echo '\documentclass{article}\begin{document}New\end{document}' > "$NEXT/Samples/new/sample.tex"
rm "$NEXT/obsolete.txt"
mv "$NEXT/oldname.txt" "$NEXT/newname.txt"
"$PUBLISH" --zip tips.txt --remove obsolete.txt --rename oldname.txt=newname.txt "$NEXT" "$OUT" \
    || fail "publishing failed"

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$SITE" >"$WORK/http.log" 2>&1 &
PIDS+=($!)
port=""
for _ in $(seq 100); do
    port=$(grep -o 'port [0-9]*' "$WORK/http.log" | head -n1 | cut -d' ' -f2)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || fail "the HTTP server did not start"
URL="http://127.0.0.1:$port/update/6/release/"

# same_tree A B: regular files and links of both trees agree (the variable tree and the
# file-name databases the running program writes aside).
same_tree() {
    diff -r --no-dereference -x texmf-var -x ls-R -x .updater.lock -x .updater.serial "$1" "$2" >"$WORK/diff.txt" 2>&1
}
# The process whose command line is exactly the arguments.
find_process() {
    local want p
    want=$(printf '%s\0' "$@" | od -An -tx1 | tr -d ' \n')
    for p in /proc/[0-9]*; do
        [ "$(od -An -tx1 "$p/cmdline" 2>/dev/null | tr -d ' \n')" = "$want" ] && { basename "$p"; return 0; }
    done
    return 1
}
# answer TITLE-REGEX KEY SHOT: waits for the dialog, takes a picture and answers it.
answer() {
    local win
    win=$(wait_window "$1" 60) || { screenshot "$SHOTS/updater-missing.png"; fail "no window '$1'"; }
    sleep 0.5
    [ -n "${3:-}" ] && screenshot "$SHOTS/$3"
    [ -n "$2" ] && keys "$win" "$2"
    return 0
}

# The program runs from the copy and starts the update from Help > Check for updates now; the
# update closes it.
QUIRE_UPDATE_BASE="http://127.0.0.1:$port" "$INST/quirev6" -nologo >"$WORK/quire.log" 2>&1 &
APP_PID=$!
PIDS+=("$APP_PID")
win=$(wait_window '^Quire$' 60) || fail "no main window"
sleep 3
keys "$win" alt+h End Up Up Up Return
UPD=""
for _ in $(seq 100); do
    UPD=$(find_process "$INST/updater" --url "$URL") && break
    sleep 0.1
done
[ -n "$UPD" ] || { screenshot "$SHOTS/updater-menu.png"; fail "Check for updates now did not start the updater"; }
PIDS+=("$UPD")
answer '^Quire Updater$' Return updater-question.png
answer '^Quire Updater$' Return updater-done.png
# Not a child of this shell: wait for it to go, then judge by its log.
deadline=$((SECONDS + 60))
while kill -0 "$UPD" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the updater did not end"
    sleep 0.1
done
wait_exit "$APP_PID" 30 || true

same_tree "$INST" "$NEXT" || { cat "$WORK/diff.txt" >&2; fail "the copy is not up to date"; }
[ -x "$INST/quirev6" ] || fail "the program lost its execute permission"
log=$(ls "$TMPDIR"/quire_update_log_*.txt 2>/dev/null | head -n1)
[ -n "$log" ] || fail "no update log"
grep -qx "Finished update OK" "$log" || { cat "$log" >&2; fail "the log does not end the update"; }

# The program comes back with /updated and records the update.
restarted=""
for _ in $(seq 100); do
    restarted=$(find_process "$INST/quirev6" /updated) && break
    sleep 0.1
done
[ -n "$restarted" ] || fail "the program was not started with /updated"
PIDS+=("$restarted")
win=$(wait_window '^Quire$' 60) || fail "the restarted program shows no window"
sleep 3
screenshot "$SHOTS/updater-restarted.png"
# File > Exit once its start-up work is done (keys sent while it is busy are lost).
deadline=$((SECONDS + 90))
while kill -0 "$restarted" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the restarted program did not end"
    keys "$win" alt+f x
    sleep 2
done
last=$(setting Settings LastUpdate)
[ -n "$last" ] && (($((16#${last#dword:})) > started)) || fail "LastUpdate was not recorded ($last)"

# A served file that is not the one the signed listing names changes nothing.
echo "% another tip" >> "$NEXT/tips.txt"
echo "changed sample" > "$NEXT/Samples/new/sample.tex"
rm -rf "$OUT"
"$PUBLISH" "$NEXT" "$OUT" || fail "publishing again failed"
echo "forged" > "$OUT/Samples/new/sample.tex"
before=$(cd "$INST" && find . -path ./texmf-var -prune -o -type f ! -name .updater.lock -print0 | sort -z | xargs -0 sha256sum)
rm -f "$TMPDIR"/quire_update_log_*.txt
"$INST/updater" --url "$URL" >"$WORK/updater.log" 2>&1 &
UPD=$!
PIDS+=("$UPD")
answer '^Quire Updater$' Return
answer '^Quire Updater$' Return updater-refused.png
wait_exit "$UPD" 60 && fail "the updater reported success on a forged file"
after=$(cd "$INST" && find . -path ./texmf-var -prune -o -type f ! -name .updater.lock -print0 | sort -z | xargs -0 sha256sum)
[ "$before" = "$after" ] || fail "the forged update changed the copy"
log=$(ls "$TMPDIR"/quire_update_log_*.txt | head -n1)
grep -qx "Retrieved file doesn't match stamp" "$log" || { cat "$log" >&2; fail "the log does not name the refusal"; }
find_process "$INST/quirev6" /updated >/dev/null && fail "the program was restarted after a refused update"

# A running program with unsaved work asks to save it when the update asks it to close; the
# update waits for the user to close it and then goes on.
rm -rf "$OUT"
"$PUBLISH" "$NEXT" "$OUT" || fail "publishing again failed"
mkdir -p "$WORK/docs"
printf '%s\n' '\documentclass{article}' '\begin{document}' 'Text' '\end{document}' > "$WORK/docs/note.tex"
"$INST/quirev6" -nologo "$WORK/docs/note.tex" >"$WORK/quire.log" 2>&1 &
APP_PID=$!
PIDS+=("$APP_PID")
win=$(wait_window '^Quire$' 60) || fail "no main window"
sleep 3
xdotool mousemove --window "$win" 600 300 click 1
sleep 0.5
keys "$win" ctrl+End
xdotool type --delay 100 'Unsaved'
sleep 0.5
"$INST/updater" --url "$URL" >"$WORK/updater.log" 2>&1 &
UPD=$!
PIDS+=("$UPD")
answer '^Quire Updater$' Return
# The program's own question, a second window titled "Quire".
deadline=$((SECONDS + 60))
save=""
while [ -z "$save" ]; do
    ((SECONDS < deadline)) || { screenshot "$SHOTS/updater-nosave.png"; fail "the program did not ask to save"; }
    save=$(xdotool search --onlyvisible --name '^Quire$' 2>/dev/null | grep -vx "$win" | head -n1)
    sleep 0.2
done
answer '^Quire Updater$' "" updater-unsaved.png
keys "$save" Return                 # Yes: save the document; the program then ends
wait_exit "$APP_PID" 30 || true
grep -q Unsaved "$WORK/docs/note.tex" || fail "the unsaved work was not saved"
answer '^Quire Updater$' Return     # the program is closed now: go on
answer '^Quire Updater$' Return     # "Updated succesfully."
wait_exit "$UPD" 60 || fail "the updater failed ($?)"
same_tree "$INST" "$NEXT" || { cat "$WORK/diff.txt" >&2; fail "the copy is not up to date"; }
for _ in $(seq 100); do
    restarted=$(find_process "$INST/quirev6" /updated) && break
    sleep 0.1
done
[ -n "$restarted" ] && PIDS+=("$restarted")

# A newer updater replaces the running one (old -> new from its download -> the replaced one
# finishing), then the update goes on. A small program directory: a script stands in for the
# program and notes how it was started.
SMALL="$WORK/small"
SMALL_NEXT="$WORK/small-next"
mkdir -p "$SMALL"
cp "$INST/updater" "$SMALL/updater"
printf '#!/bin/sh\necho "$@" > "%s/started"\n' "$WORK" > "$SMALL/quirev6"
chmod +x "$SMALL/quirev6"
echo "old" > "$SMALL/data.txt"
cp -a "$SMALL" "$SMALL_NEXT"
printf 'newer build' >> "$SMALL_NEXT/updater"
echo "new" > "$SMALL_NEXT/data.txt"
rm -rf "$OUT"
"$PUBLISH" "$SMALL_NEXT" "$OUT" || fail "publishing the small folder failed"
rm -f "$TMPDIR"/quire_update_log_*.txt
"$SMALL/updater" --url "$URL" >"$WORK/updater.log" 2>&1 &
PIDS+=($!)
answer '^Quire Updater$' Return
answer '^Quire Updater$' Return
deadline=$((SECONDS + 30))
until [ -f "$WORK/started" ]; do
    ((SECONDS < deadline)) || fail "the self-updated run did not restart the program"
    sleep 0.1
done
[ "$(cat "$WORK/started")" = "/updated" ] || fail "the program was started with '$(cat "$WORK/started")'"
cmp -s "$SMALL/updater" "$SMALL_NEXT/updater" || fail "the updater was not replaced"
[ -x "$SMALL/updater" ] || fail "the replaced updater is not executable"
[ "$(cat "$SMALL/data.txt")" = "new" ] || fail "the self-updated run did not update the files"
ls -a "$SMALL" | grep -q '^\.update-' && fail "the self-update left files behind"
grep -lx "Finished update OK" "$TMPDIR"/quire_update_log_*.txt >/dev/null || fail "no log of the finished update"
echo PASS
