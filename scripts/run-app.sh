#!/bin/sh
# Installs what is missing, builds, and starts the program. Its inventory,
# server_config.txt, lives in the working directory: ~/corlith by default.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target corlith_remote_manager
workdir="${CORLITH_WORKDIR:-$HOME/corlith}"
mkdir -p "$workdir"
cd "$workdir"
exec "$OLDPWD/build/src/corlith_remote_manager"
