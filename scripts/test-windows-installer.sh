#!/bin/sh
# The Windows installer under Wine, as a user meets it: a silent install into
# a fresh prefix, the program started from its Start-menu shortcut (so with
# the shortcut's target and working folder) on a virtual display, its main
# window seen by title and its working folder checked, the program closed,
# then a silent uninstall that removes the program and keeps the data folder.
set -eu
cd "$(dirname "$0")/.."
WITH_TESTS=1 ./scripts/install-deps.sh
./scripts/package-windows.sh >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
setup="$PWD/build-windows/corlith-remote-manager-$version-windows-x86_64-setup.exe"

export WINEPREFIX="$PWD/build-windows/installer-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
# The X server picks a free display itself and writes its number to fd 3.
display_file="$PWD/build-windows/installer-display"
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
finish() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap finish EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
tries=0
until [ -s "$display_file" ] && grep -q '^[0-9][0-9]*$' "$display_file"; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "the virtual display did not start"
    sleep 0.1
done
export DISPLAY=":$(cat "$display_file")"

wineboot -i >/dev/null 2>&1
user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
program_dir="$user_dir/AppData/Local/Programs/Corlith Remote Manager"
data_dir="$user_dir/AppData/Roaming/org.corlith.RemoteManager"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Corlith远程批量管理.lnk"

wine "$setup" /S || fail "the silent install ended with an error"
[ -f "$program_dir/corlith-remote-manager.exe" ] || fail "no program in $program_dir"
[ -f "$program_dir/platforms/qwindows.dll" ] || fail "no Windows platform plugin installed"
[ -d "$data_dir" ] || fail "the installer made no data folder $data_dir"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\org.corlith.RemoteManager' \
    /v UninstallString >/dev/null 2>&1 || fail "no uninstaller registered"
echo "installed into $program_dir"

# The shortcut is opened as Explorer opens it: its target in its working folder.
wine start /unix "$shortcut"
window=$(timeout 60 xdotool search --sync --name "^Corlith远程批量管理 V$version\$" | head -1) ||
    fail "no main window titled \"Corlith远程批量管理 V$version\" within a minute"
echo "main window: $(xdotool getwindowname "$window")"
pid=$(pgrep -f 'corlith-remote-manager\.exe' | head -1)
cwd=$(readlink "/proc/$pid/cwd")
[ "$cwd" = "$data_dir" ] || fail "the program runs in $cwd, not in the data folder $data_dir"
echo "working folder: the data folder"

wine taskkill /im corlith-remote-manager.exe >/dev/null 2>&1
for _ in $(seq 1 30); do pgrep -f 'corlith-remote-manager\.exe' >/dev/null || break; sleep 1; done
! pgrep -f 'corlith-remote-manager\.exe' >/dev/null || fail "the program did not end after its window was closed"
echo "closed"

printf '10.0.0.1|3389|administrator||未检测|kept|默认分组\r\n' > "$data_dir/server_config.txt"
wine "$program_dir/uninstall.exe" /S || fail "the silent uninstall ended with an error"
# The uninstaller works from a copy of itself in the temporary folder.
for _ in $(seq 1 60); do [ -d "$program_dir" ] || break; sleep 1; done
[ ! -d "$program_dir" ] || fail "the program's folder is still there after the uninstall"
[ ! -f "$shortcut" ] || fail "the shortcut is still there after the uninstall"
[ -f "$data_dir/server_config.txt" ] || fail "the uninstall took the data folder with it"
! wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\org.corlith.RemoteManager' >/dev/null 2>&1 ||
    fail "the uninstaller is still registered"
echo "uninstalled; the data folder and its server_config.txt are kept"
echo "Windows installer: all checks passed ($(du -h "$setup" | cut -f1) installer)"
