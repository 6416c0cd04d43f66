#!/usr/bin/env bash
# End to end: the real host program starts the app on a virtual display.
#
#   app_start_e2e.sh <out-folder> as-is|unprivileged [--host-channels]
#
# as-is         runs the program as the current user. As root (already administrator) the app
#               asks "checkKwtPermission" once and starts.
# unprivileged  needs root and a machine without an elevation mechanism; runs the program as
#               "nobody": check (false), request (true: granted without a prompt), check
#               (false), "isUACEnabled" (false), and the app starts without rights.
# --host-channels  the host answers the core channel, so its console lines are checked too.
#
# Always checked: the start-up trace lines "main()" and then "storage ready" on standard
# error, and a main window that becomes viewable. Exit 77 means skipped.
set -euo pipefail

out="$(cd "$1" && pwd)"
mode="$2"
host_channels="${3:-}"
source "$(dirname "$0")/e2e_program.sh"

run_as=()
if [ "$mode" = unprivileged ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: dropping to an unprivileged user needs root"; exit $skip; }
    if command -v pkexec >/dev/null; then
        echo "SKIP: this machine has an elevation mechanism (pkexec)"; exit $skip
    fi
    command -v setpriv >/dev/null || { echo "SKIP: setpriv missing"; exit $skip; }
    # A build below a private folder (root's home, say) cannot be run by anybody else.
    if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$program" -a -r "$out/data/app.so"; then
        echo "SKIP: the unprivileged user cannot reach $out"; exit $skip
    fi
    chown -R nobody:nogroup "$work"
    chmod 755 "$work"
    # Leaving uid 0 clears the effective capabilities, network administration included.
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all)
fi

# The program runs with its own folders, so nothing of the invoking user is touched.
cat >"$work/drive.sh" <<DRIVE
#!/usr/bin/env bash
cd "$work"
env HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb XAUTHORITY= \
    ${run_as[*]} "$program" >"$work/stdout" 2>"$work/stderr" &
pid=\$!
shown=0
# Sanitizer builds start slowly; allow a minute.
for _ in \$(seq 1 600); do
    kill -0 \$pid 2>/dev/null || break
    for id in \$(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print \$1}'); do
        info="\$(xwininfo -id "\$id" 2>/dev/null || true)"
        width="\$(printf '%s\n' "\$info" | awk '/Width:/ {print \$2}')"
        if printf '%s\n' "\$info" | grep -q 'Map State: IsViewable' && [ "\${width:-0}" -gt 100 ]; then
            shown=1
        fi
    done
    [ \$shown -eq 1 ] && break
    sleep 0.1
done
# Let the app settle, then end the program; it has no other way out without a window manager.
sleep 0.5
kill -TERM \$pid 2>/dev/null || true
wait \$pid 2>/dev/null || true
echo \$shown >"$work/shown"
DRIVE
chmod 755 "$work/drive.sh"
# Access control off, so that an unprivileged program can use the display too.
xvfb-run -a -s "-ac -screen 0 1920x1080x24" "$work/drive.sh"

[ "$(cat "$work/shown" 2>/dev/null)" = 1 ] || fail "the main window never became viewable"

trace="$(grep -E '^\[StartupTrace\] \+[0-9]+ ms  ' "$work/stderr" | sed -E 's/^\[StartupTrace\] \+[0-9]+ ms  //')"
first="$(printf '%s\n' "$trace" | sed -n 1p)"
[ "$first" = "main()" ] || fail "the first trace line is not main(): '$first'"
printf '%s\n' "$trace" | grep -qx 'storage ready' || fail "no trace line for storage ready"
[ "$(printf '%s\n' "$trace" | grep -cx 'main()')" -eq 1 ] || fail "main() traced more than once"

if [ "$host_channels" = --host-channels ]; then
    checks="$(grep -c '^Check permission - Running as admin: ' "$work/stdout" || true)"
    requests="$(grep -c '^Request permission called' "$work/stdout" || true)"
    if [ "$mode" = unprivileged ]; then
        [ "$checks" -eq 2 ] || fail "expected two permission checks, saw $checks"
        [ "$requests" -eq 1 ] || fail "expected one elevation request, saw $requests"
        [ "$(grep -c '^Check permission - Running as admin: No' "$work/stdout")" -eq 2 ] ||
            fail "the unprivileged program was reported as administrator"
    elif [ "$(id -u)" -eq 0 ]; then
        [ "$checks" -eq 1 ] || fail "expected one permission check, saw $checks"
        [ "$requests" -eq 0 ] || fail "an administrator asked for elevation"
        grep -q '^Check permission - Running as admin: Yes' "$work/stdout" ||
            fail "root was not reported as administrator"
    fi
fi
echo "PASS: $mode"
