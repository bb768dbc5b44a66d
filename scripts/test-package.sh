#!/bin/sh
# Builds the Debian package, checks it with lintian and desktop-file-validate,
# installs it, starts the installed program from its menu entry's command
# for a few seconds, then removes the package and checks its files are gone.
# Changes the machine's installed packages: meant for CI and as root.
set -eu
cd "$(dirname "$0")/.."
WITH_TESTS=1 ./scripts/install-deps.sh
deb=$(./scripts/package-deb.sh | tail -1)
id=org.corlith.RemoteManager
echo "package: $deb"

lintian --fail-on error --suppress-tags-from-file packaging/lintian-suppressed "$deb"
desktop-file-validate "build/release/packaging/$id.desktop"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >/dev/null
files=$(dpkg -L corlith-remote-manager)
for f in /usr/bin/corlith-remote-manager "/usr/share/applications/$id.desktop" \
         "/usr/share/icons/hicolor/48x48/apps/$id.png" "/usr/share/icons/hicolor/256x256/apps/$id.png"; do
    test -e "$f" || { echo "missing after install: $f"; exit 1; }
done

command=$(sed -n 's/^Exec=//p' "/usr/share/applications/$id.desktop")
home=$(mktemp -d)
env -u XDG_DATA_HOME -u DISPLAY HOME="$home" QT_QPA_PLATFORM=offscreen $command >/dev/null 2>&1 &
pid=$!
sleep 4
status=0
if ! kill -0 "$pid" 2>/dev/null; then
    echo "the installed program is not running"; status=1
fi
data="$home/.local/share/$id"
if [ "$(stat -c %a "$data" 2>/dev/null)" != "700" ]; then
    echo "data folder $data missing or not owner-only"; status=1
fi
if [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" != "$data" ]; then
    echo "the program does not run in its data folder"; status=1
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
rm -rf "$home"

apt-get remove -y -qq corlith-remote-manager >/dev/null
for f in $files; do
    if [ -f "$f" ]; then echo "left after removal: $f"; status=1; fi
done
[ "$status" -eq 0 ] && echo "package: installs, starts in its data folder and removes cleanly"
exit $status
