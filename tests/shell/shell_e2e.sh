#!/usr/bin/env bash
# End to end: the real program on a virtual display shows the app root's shell and follows a
# theme change. The preferences hold the dark theme and German; the root's first build sees
# the defaults (light, the system's language) and the stored settings arrive once the cache
# store has loaded, so the running window switches to dark.
#
#   shell_e2e.sh <out-folder>
#
# The app root's page and theme lines ("[AppRoot] page: /", "[AppRoot] theme: dark") are
# switched on with QT_LOGGING_RULES. Exit 77 means skipped.
set -euo pipefail

out="$(cd "$1" && pwd)"
source "$(dirname "$0")/e2e_program.sh"
mkdir -p "$work/data/com.orvendel.corvalin"
cat >"$work/data/com.orvendel.corvalin/preferences.json" <<'PREFS'
{"orvendel.corvalin.v1.theme_mode": "ThemeMode.dark",
 "orvendel.corvalin.v1.has_theme_preference": true,
 "orvendel.corvalin.v1.app_language": "de"}
PREFS
chmod 600 "$work/data/com.orvendel.corvalin/preferences.json"

cat >"$work/drive.sh" <<DRIVE
#!/usr/bin/env bash
cd "$work"
env HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb XAUTHORITY= LANG=C.UTF-8 \
    QT_LOGGING_RULES="AppRoot.debug=true" \
    "$program" >"$work/stdout" 2>"$work/stderr" &
pid=\$!
# Sanitizer builds start slowly; allow a minute for the window and the dark theme.
for _ in \$(seq 1 600); do
    kill -0 \$pid 2>/dev/null || break
    grep -q '^\[AppRoot\] theme: dark' "$work/stderr" && break
    sleep 0.1
done
sleep 0.5
kill -TERM \$pid 2>/dev/null || true
wait \$pid 2>/dev/null || true
DRIVE
chmod 755 "$work/drive.sh"
xvfb-run -a -s "-ac -screen 0 1920x1080x24" "$work/drive.sh"

grep -q '^\[AppRoot\] page: /$' "$work/stderr" || fail "the app root never showed the landing page"
grep -q '^\[AppRoot\] theme: dark$' "$work/stderr" || fail "the window did not follow the stored dark theme"
echo "PASS"
