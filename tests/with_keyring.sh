#!/bin/sh
# Runs a command against a Secret Service of its own: a private session bus,
# a private home and a new keyring unlocked with a throw-away password, so
# that tests never touch a user's keyring.
set -eu
if [ -z "${WITH_KEYRING_INSIDE:-}" ]; then
    WITH_KEYRING_INSIDE=1 exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
printf 'keyring-of-the-tests' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
