#!/usr/bin/env bash
# Starts the stand-in service (when built) and the client from an output folder.
set -euo pipefail
out=$1; shift
state_dir=${XDG_RUNTIME_DIR:-/tmp}/corvalin-run
mkdir -p "$state_dir"
standin_pid=""
cleanup() { [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -x "$out/corvalin-standin" ]; then
  "$out/corvalin-standin" --ca-out "$state_dir/ca.pem" --settings-out "$state_dir/settings.json" \
    --state "$state_dir/state.json" &
  standin_pid=$!
  for _ in $(seq 1 50); do [ -s "$state_dir/settings.json" ] && break; sleep 0.1; done
  export CORVALIN_SETTINGS="$state_dir/settings.json"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "$out/corvalin" "$@"
else
  "$out/corvalin" "$@"
fi
