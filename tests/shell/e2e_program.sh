# Sourced by the end-to-end scripts of the real program, after `out` is set: the program and
# app library (else skip with 77), xvfb-run and xwininfo, a private work folder with the
# program's own home, data, config and runtime folders, and `fail` with its output.
program="$out/corvalin"
skip=77

fail() {
    echo "FAIL: $*" >&2
    echo "---- standard output" >&2; cat "$work/stdout" >&2 || true
    echo "---- standard error" >&2; cat "$work/stderr" >&2 || true
    exit 1
}

[ -x "$program" ] || { echo "SKIP: no host program at $program"; exit $skip; }
[ -f "$out/data/app.so" ] || { echo "SKIP: no app library at $out/data/app.so"; exit $skip; }
command -v xvfb-run >/dev/null && command -v xwininfo >/dev/null ||
    { echo "SKIP: xvfb-run or xwininfo missing"; exit $skip; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
touch "$work/stdout" "$work/stderr"

# start_standin: runs the stand-in service from `out` (else skip with 77) with its settings,
# info and CA files in the work folder, stops it on exit, and waits for it to be up.
start_standin() {
    standin="$out/corvalin-standin"
    [ -x "$standin" ] || { echo "SKIP: no stand-in at $standin"; exit $skip; }
    "$standin" --settings-out "$work/settings.json" --info-out "$work/info.json" \
        --ca-out "$work/ca.pem" >"$work/standin.log" 2>&1 &
    standin_pid=$!
    trap 'kill $standin_pid 2>/dev/null || true; rm -rf "$work"' EXIT
    for _ in $(seq 1 100); do [ -s "$work/info.json" ] && break; sleep 0.1; done
    [ -s "$work/info.json" ] || fail "the stand-in did not start"
}
