#!/usr/bin/env bash
# Installs the polkit action through which pkexec starts Corvalin's tunnel service:
#
#   scripts/install-polkit-action.sh <path of the corvalin program>
#
# The action "com.orvendel.corvalin.tunnel-service" (docs/architecture.md, "The tunnel
# service") matches only that program with the single argument "--tunnel-service", asks for an
# administrator's password (kept for a while for the active session) and names Corvalin in
# the prompt. Needs root (asks sudo otherwise); does nothing where pkexec is not installed, or
# when the same action is installed already.
set -euo pipefail
cd "$(dirname "$0")"
[ $# -eq 1 ] || { echo "usage: $0 <path of the corvalin program>" >&2; exit 2; }
if ! command -v pkexec >/dev/null; then
    echo "[polkit] pkexec is not installed: no action to install"
    exit 0
fi
program="$(realpath "$1")"
[ -x "$program" ] || { echo "[polkit] no program at $program" >&2; exit 1; }
# The path goes into XML and a sed replacement: only plain path characters.
[[ "$program" =~ ^[A-Za-z0-9/._+-]+$ ]] || { echo "[polkit] unusual characters in $program" >&2; exit 1; }

target=/usr/share/polkit-1/actions/com.orvendel.corvalin.tunnel-service.policy
action="$(sed "s|@PROGRAM@|$program|" polkit/com.orvendel.corvalin.tunnel-service.policy.in)"
if [ -f "$target" ] && [ "$(cat "$target")" = "$action" ]; then
    exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
printf '%s\n' "$action" | $SUDO install -D -m 0644 /dev/stdin "$target"
echo "[polkit] installed $target for $program"
