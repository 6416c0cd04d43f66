#!/usr/bin/env bash
# End to end: a connect from the window of the real program on a virtual display, against the
# running stand-in service and the host with the stand-in tunnel library.
#
#   dashboard_connect_e2e.sh <out-folder>
#
# A fresh profile reaches the dashboard (guest account); the keyboard drives the window as a
# user would: Space on the connect control (which has the focus), Tab to the server card and
# Space opens the server list, Down and Space choose the first country, Shift+Tab and Space
# disconnect. Checked through what the dashboard shows ("[Dashboard] shows: ..." lines), the
# host's debug log (the library's start and stop lines, with the member the "Proxy" selector
# starts on) and the stored zone. The library's control file holds each start back 300 ms, so
# the window shows the start under way first. Exit 77 means skipped.
set -euo pipefail

out="$(cd "$1" && pwd)"
source "$(dirname "$0")/../shell/e2e_program.sh"
command -v xdotool >/dev/null || { echo "SKIP: xdotool missing"; exit $skip; }
command -v python3 >/dev/null || { echo "SKIP: python3 missing"; exit $skip; }

start_standin
echo '{"ServiceStart": {"delay_ms": 300}}' >"$work/quillnet-control.json"

host_log="$work/data/com.orvendel.corvalin/debug.log"
cat >"$work/drive.sh" <<DRIVE
#!/usr/bin/env bash
cd "$work"
# wait_for <file> <extended pattern> <seconds>: false when the time is up first.
wait_for() {
    for _ in \$(seq 1 \$((\$3 * 10))); do
        kill -0 \$pid 2>/dev/null || return 1
        grep -Eq "\$2" "\$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
# wait_count <file> <extended pattern> <count> <seconds>: the pattern on that many lines.
wait_count() {
    for _ in \$(seq 1 \$((\$4 * 10))); do
        kill -0 \$pid 2>/dev/null || return 1
        [ "\$(grep -Ec "\$2" "\$1" 2>/dev/null)" -ge "\$3" ] && return 0
        sleep 0.1
    done
    return 1
}
press() { xdotool key --clearmodifiers "\$@"; sleep 0.3; }
env HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb XAUTHORITY= LANG=C.UTF-8 \
    CORVALIN_SETTINGS="$work/settings.json" QUILLNET_CONTROL="$work/quillnet-control.json" \
    QT_LOGGING_RULES="AppRoot.debug=true" \
    "$program" >"$work/stdout" 2>"$work/stderr" &
pid=\$!
step() { echo "\$1" >"$work/step"; }
step start
# Sanitizer builds start slowly: up to two minutes for discovery, the guest and the page.
wait_for "$work/stderr" '^\[AppRoot\] page: /dashboard$' 120 || { step no-dashboard; exit; }
wait_for "$work/stderr" '^\[Dashboard\] shows: Disconnected \(STOPPED\)$' 30 || { step no-control; exit; }
window=\$(xdotool search --sync --onlyvisible --pid \$pid | head -1)
xdotool windowfocus --sync "\$window"
sleep 1
press space
wait_for "$work/stderr" '^\[Dashboard\] shows: Connected \(STARTED\)$' 60 || { step no-connect; exit; }
press Tab
press space
sleep 2
press Down
press space
wait_for "$host_log" 'service 2 started' 60 || { step no-restart; exit; }
wait_count "$work/stderr" '^\[Dashboard\] shows: Connected \(STARTED\)$' 2 30 || { step no-reconnect; exit; }
cp "$host_log" "$work/host-after-zone.log"
press shift+Tab
press space
wait_count "$work/stderr" '^\[Dashboard\] shows: Disconnected \(STOPPED\)$' 3 60 || { step no-stop; exit; }
wait_count "$work/stderr" '^\[VPNService\] Service stopped$' 2 30 || { step no-close; exit; }
sleep 1
step done
kill -TERM \$pid 2>/dev/null || true
wait \$pid 2>/dev/null || true
DRIVE
chmod 755 "$work/drive.sh"
xvfb-run -a -s "-ac -screen 0 1920x1080x24" "$work/drive.sh"

step="$(cat "$work/step" 2>/dev/null || echo none)"
[ "$step" = done ] || fail "the drive stopped at: $step"

# What the connect control showed, in order: the start under way, the tunnel up, the restart
# for the new zone, then the stop.
shown="$(sed -n 's/^\[Dashboard\] shows: //p' "$work/stderr" | uniq | tr '\n' '|')"
python3 - "$shown" <<'PY' || fail "the window showed: $shown"
import sys
shown = sys.argv[1].split("|")
want = ["Disconnected (STOPPED)", "Connecting... (STARTING)", "Connected (STARTED)",
        "Disconnecting... (STOPPING)", "Disconnected (STOPPED)", "Connecting... (STARTING)",
        "Connected (STARTED)", "Disconnecting... (STOPPING)", "Disconnected (STOPPED)"]
at = 0
for line in shown:
    if at < len(want) and line == want[at]:
        at += 1
sys.exit(0 if at == len(want) else 1)
PY

# The host's log: the first start, the stop, and the second start on the chosen zone.
log="$work/host-after-zone.log"
first="$(sed -n 's/.*service 1 uses .*selector Proxy starts on \([^,]*\).*/\1/p' "$log")"
second="$(sed -n 's/.*service 2 uses .*selector Proxy starts on \([^,]*\).*/\1/p' "$log")"
grep -q 'service 1 closed' "$log" || fail "no stop before the restart: $(cat "$log")"
[ -n "$first" ] && [ -n "$second" ] || fail "no selector default in the host's log: $(cat "$log")"
[[ "$second" =~ ^[A-Z]{2}$ ]] || fail "the restart did not start on a zone: $second"
[ "$second" != "$first" ] || fail "the restart kept the default $first"
stored="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("orvendel.corvalin.v1.selected_zone", ""))' \
    "$work/data/com.orvendel.corvalin/preferences.json")"
[ "$stored" = "$second" ] || fail "stored zone $stored, started on $second"
echo "PASS (first start on $first, restart on $second)"
