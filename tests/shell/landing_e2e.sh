#!/usr/bin/env bash
# End to end: the real program on a virtual display against the running stand-in.
#
#   landing_e2e.sh <out-folder>
#
# 1. A fresh profile: the landing shows, discovery finds the stand-in's API, a guest account
#    is made (POST /auth/register without credentials), the checks fill in order and the
#    dashboard placeholder is reached. The start-up trace shows every stage mark once, in
#    order of time.
# 2. The same profile again: the stored session takes the fast path; no second guest account.
# 3. A fresh profile with the stand-in down: the dashboard is reached after the bounded
#    waits, without a crash or a hang.
#
# The route reached comes from the app root's page lines ("[AppRoot] page: /dashboard") and
# the landing's stage lines, both switched on with QT_LOGGING_RULES. Exit 77 means skipped.
set -euo pipefail

out="$(cd "$1" && pwd)"
source "$(dirname "$0")/e2e_program.sh"
command -v curl >/dev/null || { echo "SKIP: curl missing"; exit $skip; }
command -v python3 >/dev/null || { echo "SKIP: python3 missing"; exit $skip; }

start_standin
control="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["controlUrl"])' "$work/info.json")"

# run_program <profile> <log-name> <seconds>: starts the program until the dashboard shows (or
# the time is up), then ends it.
run_program() {
    local profile="$1" name="$2" seconds="$3"
    mkdir -p "$profile/home" "$profile/data" "$profile/config" "$profile/runtime"
    chmod 700 "$profile/runtime"
    cat >"$work/drive.sh" <<DRIVE
#!/usr/bin/env bash
cd "$work"
env HOME="$profile/home" XDG_DATA_HOME="$profile/data" XDG_CONFIG_HOME="$profile/config" \
    XDG_RUNTIME_DIR="$profile/runtime" QT_QPA_PLATFORM=xcb XAUTHORITY= LANG=C.UTF-8 \
    CORVALIN_SETTINGS="$work/settings.json" \
    QT_LOGGING_RULES="AppRoot.debug=true;Landing.debug=true" \
    "$program" >"$work/$name.out" 2>"$work/$name.err" &
pid=\$!
for _ in \$(seq 1 $((seconds * 10))); do
    kill -0 \$pid 2>/dev/null || break
    grep -q '^\[AppRoot\] page: /dashboard$' "$work/$name.err" && break
    sleep 0.1
done
sleep 0.5
alive=0; kill -0 \$pid 2>/dev/null && alive=1
echo \$alive >"$work/$name.alive"
kill -TERM \$pid 2>/dev/null || true
wait \$pid 2>/dev/null || true
DRIVE
    chmod 755 "$work/drive.sh"
    xvfb-run -a -s "-ac -screen 0 1920x1080x24" "$work/drive.sh"
    cp "$work/$name.err" "$work/stderr"
    cp "$work/$name.out" "$work/stdout"
}

requests_since() { curl -sf --noproxy "*" "$control/control/requests?since=$1"; }
# The stand-in's request log after a sequence number, one "METHOD PATH" line per request (the
# API paths without their "/v1" prefix).
request_lines() {
    requests_since "$1" | python3 -c '
import json, sys
for e in json.load(sys.stdin)["data"]["requests"]:
    path = e["path"][3:] if e["path"].startswith("/v1/") else e["path"]
    print(e["method"], path)'
}
last_seq() { requests_since 0 | python3 -c 'import json, sys; print(json.load(sys.stdin)["data"]["next"])'; }
# count_requests <since> <method> <path>
count_requests() { request_lines "$1" | grep -cx "$2 $3" || true; }

check_trace_order() {
    python3 - "$work/stderr" <<'PY' || fail "the start-up trace is incomplete or out of order"
import re, sys
labels = ["main()", "storage ready", "start-up sequence begin", "first request sent",
          "first response", "endpoint settled", "session refreshed", "landing first frame"]
seen = {}
times = []
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.match(r"^\[StartupTrace\] \+(\d+) ms  (.+?)(  \(.*\))?$", line.rstrip("\n"))
    if not m:
        continue
    label = m.group(2)
    if label in seen:
        sys.exit("marked twice: " + label)
    seen[label] = int(m.group(1))
    times.append(int(m.group(1)))
missing = [l for l in labels if l not in seen]
if missing:
    sys.exit("missing: " + ", ".join(missing))
if times != sorted(times):
    sys.exit("lines out of order")
if list(seen)[:2] != ["main()", "storage ready"]:
    sys.exit("main() and storage ready do not come first")
PY
}

# --- 1. first start ---------------------------------------------------------------------------
profile="$work/profile"
run_program "$profile" first 90
grep -q '^\[AppRoot\] page: /$' "$work/stderr" || fail "first start: the landing was never shown"
grep -q '^\[AppRoot\] page: /dashboard$' "$work/stderr" || fail "first start: no dashboard"
[ "$(cat "$work/first.alive")" = 1 ] || fail "first start: the program ended by itself"
check_trace_order
[ "$(count_requests 0 POST /auth/register)" -ge 1 ] ||
    { request_lines 0 >&2; fail "first start: no guest account was made"; }
[ "$(count_requests 0 POST /bootstrap)" -ge 1 ] || fail "first start: no bootstrap batch"
grep -q 'Cached session' "$work/stderr" && fail "first start took the fast path"
checks="$(sed -n 's/^\[Landing\] Check ready: //p' "$work/stderr" | tr '\n' ' ')"
[ "$checks" = "app simulation account privacy " ] || fail "first start: checks marked: $checks"
seq_after_first="$(last_seq)"

# --- 2. second start: the stored session ------------------------------------------------------
run_program "$profile" second 60
grep -q '^\[AppRoot\] page: /dashboard$' "$work/stderr" || fail "second start: no dashboard"
grep -q '^\[Landing\] Cached session' "$work/stderr" || fail "second start: no fast path"
checks="$(sed -n 's/^\[Landing\] Check ready: //p' "$work/stderr" | tr '\n' ' ')"
[ "$checks" = "app simulation account privacy " ] || fail "second start: checks marked: $checks"
[ "$(count_requests "$seq_after_first" POST /auth/register)" -eq 0 ] ||
    fail "second start: another guest account was made"

# --- 3. the stand-in down ----------------------------------------------------------------------
kill "$standin_pid"; wait "$standin_pid" 2>/dev/null || true
run_program "$work/profile-offline" offline 120
grep -q '^\[AppRoot\] page: /dashboard$' "$work/stderr" ||
    fail "stand-in down: the dashboard was not reached"
[ "$(cat "$work/offline.alive")" = 1 ] || fail "stand-in down: the program ended by itself"
echo "PASS"
