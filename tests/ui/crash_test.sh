#!/usr/bin/env bash
# A fatal signal asks whether to send the crash report: Yes sends it to the crash-report
# server (a loopback server here), No sends nothing; either way the program ends by the
# signal. Help > Give us Feedback opens the desktop's mail program with the prepared mail,
# or says that there is none.
source "$(dirname "$0")/gui_lib.sh"
quiet_settings
SHOTS=${SCREENSHOT_DIR:-$WORK}

# A server that records every PUT: its path, its announced length and its body.
mkdir -p "$WORK/received"
cat > "$WORK/server.py" <<'PY'
import http.server, os, sys
out = sys.argv[1]
class Recorder(http.server.BaseHTTPRequestHandler):
    count = 0
    def do_PUT(self):
        Recorder.count += 1
        base = os.path.join(out, "put-%d" % Recorder.count)
        length = self.headers.get("Content-Length", "")
        body = self.rfile.read(int(length or 0))
        with open(base + ".body", "wb") as f:
            f.write(body)
        with open(base + ".head", "w") as f:
            f.write("%s\n%s\n" % (self.path, length))
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()
    def do_GET(self):
        self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Recorder)
with open(os.path.join(out, "port"), "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
PY
python3 "$WORK/server.py" "$WORK/received" &
PIDS+=($!)
deadline=$((SECONDS + 10))
until [ -s "$WORK/received/port" ]; do
    ((SECONDS < deadline)) || fail "the crash-report server did not start"
    sleep 0.1
done
export QUIRE_CRASH_URL="http://127.0.0.1:$(cat "$WORK/received/port")"
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"

# crash NAME ANSWER-KEYS...: starts the program, sends it SIGSEGV, answers the question
# (every run but "no" answers Yes and then closes the message that follows).
crash() {
    start_quire -nologo
    local win question status
    win=$(main_window 40) || fail "no main window"
    sleep 1
    kill -SEGV "$APP_PID"
    question=$(wait_window '^Quire fatal error!$' 20) || fail "no question after the signal"
    sleep 0.5
    screenshot "$SHOTS/crash-question-$1.png"
    keys "$question" "${@:2}"
    if [ "$1" != no ]; then
        local sent deadline=$((SECONDS + 20))
        # The closing message is a new window with the same caption.
        while sent=$(wait_window '^Quire fatal error!$' 20) && [ "$sent" = "$question" ]; do
            ((SECONDS < deadline)) || fail "no closing message"
            sleep 0.2
        done
        [ -n "$sent" ] || fail "no closing message"
        sleep 0.5
        screenshot "$SHOTS/crash-sent.png"
        keys "$sent" Return
    fi
    status=0
    wait_exit "$APP_PID" 20 || status=$?
    [ "$status" -eq $((128 + 11)) ] || fail "the program ended with status $status, not by SIGSEGV"
}

crash yes Return
[ -s "$WORK/received/put-1.head" ] || fail "the server received no report"
[ ! -e "$WORK/received/put-2.head" ] || fail "the report was sent more than once"
{ read -r path; read -r length; } < "$WORK/received/put-1.head"
[ "$path" = /crashes/Quirev6 ] || fail "report sent to $path"
report=$(ls "$TMPDIR"/CrashLog_*.txt) || fail "no report in the temporary folder"
[ "$length" = "$(stat -c %s "$report")" ] || fail "announced length $length, report $(stat -c %s "$report")"
cmp -s "$report" "$WORK/received/put-1.body" || fail "the received body differs from the report"
grep -q '^Signal: SIGSEGV (11)$' "$report" || fail "the report does not name the signal"
grep -q "^Sent by process: " "$report" || fail "the report does not name the sender"

rm -f "$TMPDIR"/CrashLog_*.txt
crash no alt+n
[ ! -e "$WORK/received/put-2.head" ] || fail "a report was sent after No"
ls "$TMPDIR"/CrashLog_*.txt >/dev/null 2>&1 || fail "the report is not kept after No"

# Without the environment variable the stored address is used.
address=$QUIRE_CRASH_URL
unset QUIRE_CRASH_URL
EXTRA_SETTINGS="\"CrashReportAddress\"=\"$address/\"" quiet_settings
crash setting Return
[ -s "$WORK/received/put-2.head" ] || fail "the stored address received no report"
[ "$(head -n 1 "$WORK/received/put-2.head")" = /crashes/Quirev6 ] || fail "report sent to $(head -n 1 "$WORK/received/put-2.head")"
export QUIRE_CRASH_URL=$address

# Feedback with a mail program registered for mailto addresses: it gets the prepared mail.
mkdir -p "$XDG_DATA_HOME/applications" "$HOME/.config"
cat > "$WORK/mailer" <<SH
#!/bin/sh
printf '%s\n' "\$1" > "$WORK/mailto"
SH
chmod +x "$WORK/mailer"
cat > "$XDG_DATA_HOME/applications/testmailer.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test mailer
Exec=$WORK/mailer %u
MimeType=x-scheme-handler/mailto;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/mailto=testmailer.desktop\n' > "$HOME/.config/mimeapps.list"
[ -n "$(xdg-mime query default x-scheme-handler/mailto)" ] || fail "the test mailer is not registered"

EXTRA_SETTINGS='"JitDbId"="tl2022 42"' quiet_settings
start_quire -nologo
win=$(main_window 40) || fail "no main window"
sleep 1
keys "$win" alt+h f
deadline=$((SECONDS + 20))
until [ -s "$WORK/mailto" ]; do
    ((SECONDS < deadline)) || { screenshot "$SHOTS/feedback.png"; fail "the mail program was not started"; }
    sleep 0.2
done
mail=$(cat "$WORK/mailto")
echo "mail: $mail"
case "$mail" in
mailto:*@*'?subject=Feedback%20on%20QUIRE&body=%3D%3D%3D%20%28Please%20leave'*) ;;
*) fail "unexpected mail address: $mail" ;;
esac
case "$mail" in *'%0D%0AQuire%3A%20Build%206.'*'%0D%0APackage%20archive%3A%20tl2022%2042%0D%0A') ;;
*) fail "the mail body lacks the build or the package archive: $mail" ;;
esac
case "$mail" in *' '* | *$'\n'*) fail "the mail address is not encoded" ;; esac

# Without a mail program the message names the address instead.
rm -f "$HOME/.config/mimeapps.list" "$XDG_DATA_HOME/applications/testmailer.desktop" "$WORK/mailto"
keys "$win" alt+h f
box=$(wait_window '^Quire$' 20) || fail "no message without a mail program"
sleep 0.5
screenshot "$SHOTS/feedback-no-mailer.png"
keys "$box" Return
[ ! -e "$WORK/mailto" ] || fail "a mail program was started without a registration"
keys "$win" alt+f x
wait_exit "$APP_PID" 15 || fail "exit status $?"
echo PASS
