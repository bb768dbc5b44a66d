#!/bin/sh
# The README's run command, run as a user runs it: scripts/run-app.sh on a
# virtual display with a fresh data folder (CORLITH_WORKDIR). Passes when the
# main window titled "Corlith远程批量管理 V<version>" appears, the program runs
# in that folder, and it ends with exit code 0 once its window is closed as a
# window manager closes it. Installs only the display and the tools that find
# and close a window: whatever else the program needs, the run command must
# install itself.
set -eu
cd "$(dirname "$0")/.."
WITH_DISPLAY=1 ./scripts/install-deps.sh
version=$(sed -n 's/^project(CorlithRemoteManager VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
title="Corlith远程批量管理 V$version"

work=$(mktemp -d)
data="$work/data"
log="$work/run-app.log"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
app=""
finish() {
    [ -z "$app" ] || kill "$app" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAILED: $*" >&2
    [ ! -f "$log" ] || { echo "--- the run command's output, last lines:" >&2; tail -30 "$log" >&2; }
    exit 1
}
tries=0
until grep -qs '^[0-9][0-9]*$' "$work/display"; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "the virtual display did not start"
    sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"

# The command execs the program, so $app becomes the program once it is built.
CORLITH_WORKDIR="$data" ./scripts/run-app.sh >"$log" 2>&1 </dev/null &
app=$!
window=""
waited=0
while [ -z "$window" ]; do
    kill -0 "$app" 2>/dev/null || { wait "$app" || true; fail "the run command ended before a window appeared"; }
    [ "$waited" -le 2400 ] || fail "no window within 40 minutes"
    window=$(xdotool search --name "^Corlith" 2>/dev/null | head -1) || true
    [ -n "$window" ] || { sleep 1; waited=$((waited + 1)); }
done
sleep 1  # the title is set before the window is mapped; read it once settled
name=$(xdotool getwindowname "$window")
[ "$name" = "$title" ] || fail "the window is titled \"$name\", not \"$title\""
echo "main window: $name"
[ "$(readlink "/proc/$app/cwd")" = "$data" ] || fail "the program runs in $(readlink "/proc/$app/cwd"), not in $data"
[ "$(stat -c %a "$data")" = "700" ] || fail "the data folder $data is not owner-only"
echo "working folder: the fresh data folder, owner-only"

python3 tools/close_window.py "$window" || fail "could not ask the window to close"
for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program still runs 10 s after its window was closed"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "the program ended with exit code $status after its window was closed"
echo "run command: window seen, closed, exit code 0"
