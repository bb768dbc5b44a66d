#!/bin/sh
# Installs what the program needs and is missing, builds it (the `release`
# preset: the program alone, no tests), and starts it. Its inventory,
# server_config.txt, lives in its working directory: the per-user data folder
# that the installed package's menu entry uses too, or CORLITH_WORKDIR.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target corlith_remote_manager
# CMake says where it put the executable; no path is assumed here.
program=$(cat build/release/executable-path.txt)
workdir="${CORLITH_WORKDIR:-${XDG_DATA_HOME:-$HOME/.local/share}/org.corlith.RemoteManager}"
if [ ! -d "$workdir" ]; then
    (umask 077 && mkdir -p "$workdir")
fi
cd "$workdir"
exec "$program"
