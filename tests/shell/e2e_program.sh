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
