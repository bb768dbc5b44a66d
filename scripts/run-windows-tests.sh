#!/bin/sh
# Cross-builds the platform layer and its tests for Windows and runs them
# under Wine with a private prefix, without a display.
set -eu
cd "$(dirname "$0")/.."
WITH_WINDOWS_TESTS=1 ./scripts/install-deps.sh
cmake -S . -B build-windows -G Ninja -DPLATFORM_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-posix.cmake"
cmake --build build-windows -j2
export WINEPREFIX="$PWD/build-windows/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
status=0
ctest --test-dir build-windows --output-on-failure || status=$?
wineserver -w || true
exit $status
