#!/bin/sh
# Cross-builds the whole program and its tests as Windows executables against
# a Qt for Windows (see scripts/windows-env.sh for where it comes from), with
# the `windows` preset into build/windows/. Warnings fail the build, as in
# the native build.
set -eu
cd "$(dirname "$0")/.."
WITH_WINDOWS_TESTS=1 ./scripts/install-deps.sh
. ./scripts/windows-env.sh
cmake --preset windows
cmake --build --preset windows
