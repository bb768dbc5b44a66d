#!/bin/sh
# Installs what is missing, builds, and runs every test: the Qt tests natively,
# once more with AddressSanitizer and UBSan, the reachability and launch tests
# with ThreadSanitizer, then the whole program and its
# tests built for Windows and run under Wine, the Windows installer installed,
# started and removed under Wine, then fuzzes the inventory file reader for a
# minute, then builds, checks, installs and removes the Debian package.
set -eu
cd "$(dirname "$0")/.."
started=$(date +%s)
step() { echo "==== [$(( $(date +%s) - started )) s] $*"; }
step "installing what is missing"
WITH_TESTS=1 ./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

step "native build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2

step "AddressSanitizer and UBSan build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON
cmake --build build-asan -j2
ctest --test-dir build-asan --output-on-failure -j2

step "ThreadSanitizer"
./scripts/run-tsan.sh

step "Windows build and tests under Wine"
./scripts/run-windows-tests.sh
step "Windows installer under Wine"
./scripts/test-windows-installer.sh

step "fuzzing"
FUZZ_SECONDS=60 ./scripts/run-fuzz.sh

step "Debian package"
./scripts/test-package.sh
step "done"
