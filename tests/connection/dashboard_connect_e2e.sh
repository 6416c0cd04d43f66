#!/usr/bin/env bash
# End to end: a connect from the window of the real program on a virtual display, against the
# running stand-in service and the host's tunnel service with the stand-in tunnel library.
#
#   dashboard_connect_e2e.sh <out-folder> [as-is|separated <elevation-stand-in>]
#
# A fresh profile reaches the dashboard (guest account); the keyboard drives the window as a
# user would: Space on the connect control (which has the focus), Tab to the server card and
# Space opens the server list, Down and Space choose the first country, Shift+Tab and Space
# disconnect. Checked through what the dashboard shows ("[Dashboard] shows: ..." lines), the
# host's debug log (the library's start and stop lines, with the member the "Proxy" selector
# starts on, sent over by the tunnel service) and the stored zone. The library's control file
# holds each start back 300 ms, so the window shows the start under way first, and makes the
# library refuse to create a tunnel without network administration rights, as the real one does.
#
# as-is      the window runs as the current user; as root (CI) it says it need not, and starts
#            the tunnel service itself, without a prompt.
# separated  needs root: the window runs as "nobody" without any capability, and its elevation
#            prompt is the test's stand-in of pkexec, which starts the tunnel service as root
#            (the stand-in broker runs for the test). While the tunnel runs, both processes'
#            credentials are read: the window keeps nobody's rights and holds no network
#            administration, the service is root's and holds it.
# Exit 77 means skipped.
set -euo pipefail

out="$(cd "$1" && pwd)"
mode="${2:-as-is}"
elevation="${3:-}"
source "$(dirname "$0")/../shell/e2e_program.sh"
command -v xdotool >/dev/null || { echo "SKIP: xdotool missing"; exit $skip; }
command -v python3 >/dev/null || { echo "SKIP: python3 missing"; exit $skip; }

run_as=()
window_env=(QUILLNET_CONTROL="$work/quillnet-control.json")
if [ "$mode" = separated ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: an unprivileged window needs root to start from"; exit $skip; }
    command -v setpriv >/dev/null || { echo "SKIP: setpriv missing"; exit $skip; }
    [ -x "$elevation" ] || { echo "SKIP: no elevation stand-in at $elevation"; exit $skip; }
    if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$program" -a -r "$out/data/app.so" -a -x "$elevation"; then
        echo "SKIP: the unprivileged user cannot reach $out"; exit $skip
    fi
    # Leaving uid 0 clears the effective capabilities, network administration included.
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all)
    # pkexec clears the environment: the service finds the control file in the data folder.
    window_env=(CORVALIN_ELEVATION_PROGRAM="$elevation" CORVALIN_TEST_ELEVATION_BROKER="$work/elevation.sock")
fi

start_standin
control='{"ServiceStart": {"delay_ms": 300}, "NewService": {"needs_network_admin": true}}'
mkdir -p "$work/data/com.orvendel.corvalin"
echo "$control" >"$work/quillnet-control.json"
echo "$control" >"$work/data/com.orvendel.corvalin/quillnet-control.json"
if [ "$mode" = separated ]; then
    chown -R nobody:nogroup "$work"
    chmod 755 "$work"
    "$elevation" serve "$work/elevation.sock" "$work/service-pids" 2>"$work/elevation.log" &
    elevation_pid=$!
    trap 'kill $standin_pid $elevation_pid 2>/dev/null || true; rm -rf "$work"' EXIT
    for _ in $(seq 1 50); do [ -S "$work/elevation.sock" ] && break; sleep 0.1; done
fi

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
    CORVALIN_SETTINGS="$work/settings.json" ${window_env[*]} \
    QT_LOGGING_RULES="AppRoot.debug=true" \
    ${run_as[*]} "$program" >"$work/stdout" 2>"$work/stderr" &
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
# Both processes' credentials while the tunnel runs.
service=\$(sed -n 's/^\[TunnelService\] Connected to the tunnel service (process \([0-9]*\),.*/\1/p' "$work/stderr" | tail -1)
cp /proc/\$pid/status "$work/window-status" 2>/dev/null || true
[ -n "\$service" ] && cp /proc/\$service/status "$work/service-status" 2>/dev/null || true
echo "\$pid \${service:-none}" >"$work/pids"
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

# The tunnel ran in the service, a process of its own, with network administration (the
# library refuses a tunnel without it); in the separated run the window kept nobody's rights.
read -r window_pid service_pid <"$work/pids"
[ "$service_pid" != none ] || fail "the window never connected to a tunnel service"
[ "$service_pid" != "$window_pid" ] || fail "the tunnel service is the window's own process"
[ -s "$work/window-status" ] && [ -s "$work/service-status" ] || fail "no credentials read"
field() { awk -v name="$2:" '$1 == name {print $2, $3, $4, $5}' "$1"; }
has_net_admin() { python3 -c 'import sys; sys.exit(0 if int(sys.argv[1], 16) >> 12 & 1 else 1)' "$1"; }
service_caps="$(field "$work/service-status" CapEff | cut -d' ' -f1)"
has_net_admin "$service_caps" || fail "the tunnel service holds no network administration ($service_caps)"
if [ "$mode" = separated ]; then
    nobody_uid="$(id -u nobody)"
    [ "$(field "$work/window-status" Uid)" = "$nobody_uid $nobody_uid $nobody_uid $nobody_uid" ] ||
        fail "the window's user changed: $(field "$work/window-status" Uid)"
    [ "$(field "$work/window-status" CapEff | cut -d' ' -f1)" = 0000000000000000 ] ||
        fail "the window holds capabilities: $(field "$work/window-status" CapEff)"
    [ "$(field "$work/service-status" Uid | cut -d' ' -f2)" = 0 ] || fail "the service does not run as root"
    grep -qx "$service_pid" "$work/service-pids" || fail "the service was not started through the prompt"
    grep -q '^Check permission - Running as admin: No$' "$work/stdout" ||
        fail "the window was reported as administrator before the prompt"
    grep -q '^Elevated tunnel service started, this process keeps running$' "$work/stdout" ||
        fail "the permission request did not start the service"
    grep -q '^Check permission - Running as admin: Yes$' "$work/stdout" ||
        fail "the service's rights were not reported"
elif [ "$(id -u)" -eq 0 ]; then
    [ "$(grep -c '^\[host\] Corvalin need not run as root' "$work/stderr")" -eq 1 ] ||
        fail "the window did not say once that it need not run as root"
fi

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
echo "PASS ($mode: first start on $first, restart on $second; window $window_pid, service $service_pid)"
