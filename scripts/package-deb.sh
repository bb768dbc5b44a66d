#!/bin/sh
# Installs what is missing, builds the program (the `release` preset) and
# writes the Debian package into build/release/. Prints the package's path
# last.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh >&2
cmake --preset release >&2
cmake --build --preset release >&2
rm -f build/release/*.deb
(cd build/release && cpack -G DEB >&2)
ls "$PWD"/build/release/*.deb
