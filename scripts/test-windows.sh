#!/bin/sh
# Cross-builds the program and its tests for Windows (scripts/build-windows.sh)
# and runs every Windows test under Wine (the `windows` test preset), in a
# fresh private prefix inside the build folder, without a display. Arguments
# go to ctest: scripts/test-windows.sh -R test_finding runs one test.
set -eu
cd "$(dirname "$0")/.."
./scripts/build-windows.sh
. ./scripts/windows-env.sh

export WINEPREFIX="$PWD/build/windows/wineprefix"
# A wine server left from a run before must be gone before its prefix is:
# a new prefix made at once may get the old folder's inode number, and so
# the old server's socket, and the first programs of this run then talk to
# a server that is on its way out (they end at once, saying nothing).
stop_wine_server() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}
[ -d "$WINEPREFIX" ] && stop_wine_server
rm -rf "$WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# Qt's DLLs and the MinGW runtime are found through WINEPATH, Qt's plugins
# through QT_PLUGIN_PATH, both as Windows paths. Wine hands a program no QT_*
# variable of the Unix environment but imports WINEQT_* as QT_*.
winpath() { winepath -w "$1" 2>/dev/null; }
wineboot -i >/dev/null 2>&1 || true
WINEPATH="$(winpath "$QT_WINDOWS_PREFIX/bin");$(winpath "$LIBPQ_WINDOWS_PREFIX/bin")"
for d in $MINGW_RUNTIME_DIRS; do WINEPATH="$WINEPATH;$(winpath "$d")"; done
export WINEPATH
export WINEQT_PLUGIN_PATH="$(winpath "$QT_WINDOWS_PREFIX/plugins")"
export WINEQT_QPA_PLATFORM=offscreen
status=0
ctest --preset windows "$@" || status=$?
stop_wine_server
exit $status
