#!/bin/sh
# Installs what is missing, checks the format of the changed C++ files, builds,
# and runs every test: the Qt tests natively
# (the `dev` preset, first the developer's loop on one test), once more with
# AddressSanitizer and UBSan, the reachability, launch and batch tests with
# ThreadSanitizer, then the whole program and its tests built for Windows and
# run under Wine, the Windows installer installed, upgraded, started and
# removed under Wine, then fuzzes the inventory file reader for a minute, then
# builds, checks, installs and removes the Debian package.
# The README's run command has a check of its own, scripts/test-run-app.sh,
# which .ci/run runs first, before the test packages are installed.
set -eu
cd "$(dirname "$0")/.."
started=$(date +%s)
step() { echo "==== [$(( $(date +%s) - started )) s] $*"; }
step "installing what is missing"
WITH_TESTS=1 ./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

step "the code style of the files changed since it was written down"
./scripts/check-format.sh

step "native build and tests: the developer's loop on one test, then all"
cmake --preset dev
cmake --build --preset dev
ctest --preset dev -R '^test_finding$'
ctest --preset dev

step "AddressSanitizer and UBSan build and tests"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

step "ThreadSanitizer"
./scripts/test-tsan.sh

step "Windows build and tests under Wine"
./scripts/test-windows.sh
step "Windows installer under Wine"
./scripts/test-windows-installer.sh

step "fuzzing"
FUZZ_SECONDS=45 ./scripts/test-fuzz.sh

step "Debian package"
./scripts/test-package.sh
step "done"
