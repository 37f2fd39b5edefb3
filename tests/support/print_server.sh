#!/usr/bin/env bash
# A private print service for the printing tests: cupsd with its own configuration in a
# folder, listening on a free loopback port, with one PostScript queue "Quirelaser"
# (language level 3, 600 dpi) whose output goes to <folder>/out/Quirelaser.out and whose
# received documents stay in <folder>/requests.
#   print_server.sh start <folder>   prints the port once the service answers
#   print_server.sh stop <folder>
set -euo pipefail
dir=$(realpath "$2")

if [ "$1" = stop ]; then
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  exit 0
fi

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$dir"/{root/ppd,cache,state,tmp,log,requests,out}
# cupsd refuses to run its filters as root: a root test hands them to lp.
if [ "$(id -u)" -eq 0 ]; then user=lp; group=lp; system=root; else
  user=$(id -un); group=$(id -gn); system=$group; fi
cat > "$dir/root/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
LogLevel info
Browsing Off
DefaultAuthType None
PreserveJobFiles Yes
PreserveJobHistory Yes
PageLogFormat "%p %j %P %{job-name}"
MaxJobs 0
<Location />
Order allow,deny
Allow all
</Location>
<Policy default>
JobPrivateAccess all
JobPrivateValues none
SubscriptionPrivateAccess all
SubscriptionPrivateValues none
<Limit All>
Order deny,allow
</Limit>
</Policy>
CONF
cat > "$dir/root/cups-files.conf" <<CONF
ServerRoot $dir/root
StateDir $dir/state
CacheDir $dir/cache
TempDir $dir/tmp
RequestRoot $dir/requests
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User $user
Group $group
SystemGroup $system
FileDevice Yes
CONF
cat > "$dir/root/ppd/Quirelaser.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "QUIRELSR.PPD"
*Manufacturer: "Quire Tests"
*Product: "(Laser)"
*ModelName: "Quire Test Laser"
*ShortNickName: "Quire Test Laser"
*NickName: "Quire Test Laser"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*OpenUI *PageSize/Page Size: PickOne
*DefaultPageSize: Letter
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: Letter
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/Letter: "18 18 594 774"
*ImageableArea A4/A4: "18 18 577 824"
*DefaultPaperDimension: Letter
*PaperDimension Letter/Letter: "612 792"
*PaperDimension A4/A4: "595 842"
*OpenUI *Resolution/Resolution: PickOne
*DefaultResolution: 600dpi
*Resolution 600dpi/600 DPI: "<</HWResolution[600 600]>>setpagedevice"
*CloseUI: *Resolution
PPD
cat > "$dir/root/printers.conf" <<CONF
<DefaultPrinter Quirelaser>
Info Quire test laser
DeviceURI file://$dir/out/Quirelaser.out
State Idle
Accepting Yes
Shared No
</DefaultPrinter>
CONF
chmod -R a+rwX "$dir"
# The filters and the file backend run as another user: the folders above must let it pass.
p=$(dirname "$dir")
while [ "$p" != / ]; do
  [ -O "$p" ] && [ "$p" != /tmp ] && chmod a+x "$p"
  p=$(dirname "$p")
done
cupsd -f -c "$dir/root/cupsd.conf" -s "$dir/root/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
echo $! > "$dir/cupsd.pid"
for _ in $(seq 1 300); do
  if lpstat -h "127.0.0.1:$port" -r 2>/dev/null | grep -q 'is running'; then
    echo "$port"
    exit 0
  fi
  kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || break
  sleep 0.1
done
cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
exit 1
