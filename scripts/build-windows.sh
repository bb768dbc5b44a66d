#!/bin/sh
# Cross-builds the whole program and its tests as Windows executables against
# a Qt for Windows (see scripts/windows-env.sh for where it comes from), into
# build-windows/. Warnings fail the build, as in the native build.
set -eu
cd "$(dirname "$0")/.."
WITH_WINDOWS_TESTS=1 ./scripts/install-deps.sh
. ./scripts/windows-env.sh
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON -DPLATFORM_ONLY=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-posix.cmake" \
    -DCMAKE_PREFIX_PATH="$QT_WINDOWS_PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="/usr/x86_64-w64-mingw32;$QT_WINDOWS_PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DMINGW_RUNTIME_DIRS="$(echo $MINGW_RUNTIME_DIRS | tr ' ' ';')"
cmake --build build-windows -j2
