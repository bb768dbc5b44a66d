#!/bin/sh
# Installs what is missing, builds, and runs every test: the Qt tests natively,
# once more with AddressSanitizer and UBSan, the reachability and launch tests
# with ThreadSanitizer, then the whole program and its
# tests built for Windows and run under Wine, the Windows installer installed,
# started and removed under Wine, then fuzzes the inventory file reader for a
# minute, then builds, checks, installs and removes the Debian package.
set -eu
cd "$(dirname "$0")/.."
WITH_TESTS=1 ./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON
cmake --build build-asan -j2
ctest --test-dir build-asan --output-on-failure -j2

./scripts/run-tsan.sh

./scripts/run-windows-tests.sh
./scripts/test-windows-installer.sh

FUZZ_SECONDS=60 ./scripts/run-fuzz.sh

./scripts/test-package.sh
