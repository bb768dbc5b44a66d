#!/bin/sh
# Builds the Windows installer (NSIS) and a portable zip from the Windows
# build, both named with the version set in CMakeLists.txt:
#   build/windows/corlith-remote-manager-<version>-windows-x86_64-setup.exe
#   build/windows/corlith-remote-manager-<version>-windows-x86_64.zip
set -eu
cd "$(dirname "$0")/.."
WITH_WINDOWS_PACKAGE=1 ./scripts/install-deps.sh
./scripts/build-windows.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
name="corlith-remote-manager-$version-windows-x86_64"
deploy="$PWD/build/windows/deploy/$name"
rm -rf build/windows/deploy
cmake --install build/windows --prefix "$deploy" --strip
makensis -V2 -DSOURCE_DIR="$deploy" -DOUTFILE="$PWD/build/windows/$name-setup.exe" build/windows/installer.nsi
rm -f "build/windows/$name.zip"
(cd build/windows/deploy && zip -qr "../$name.zip" "$name")
ls -l "build/windows/$name-setup.exe" "build/windows/$name.zip"
