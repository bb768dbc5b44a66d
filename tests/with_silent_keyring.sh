#!/bin/sh
# Runs a command on a private session bus where the Secret Service takes
# every call and never answers. The first argument is that service's program.
set -eu
if [ -z "${WITH_SILENT_INSIDE:-}" ]; then
    WITH_SILENT_INSIDE=1 exec dbus-run-session -- "$0" "$@"
fi
service=$1
shift
home=$(mktemp -d)
"$service" >"$home/said" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
waited=0
until grep -q ready "$home/said"; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$waited" -ge 100 ]; then
        echo "the silent Secret Service did not start" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
"$@"
