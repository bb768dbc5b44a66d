#!/bin/sh
# Builds the Qt for Windows the Windows scripts build against, from Debian 12's
# own qt6-base source package (the same version as the host's qt6-base-dev, so
# that Debian's moc, rcc and uic serve the cross build), with the MinGW-w64
# cross compiler. It takes 1.5 to 2.5 hours on two cores.
#
#   scripts/build-qt-windows.sh [PREFIX]
#
# PREFIX defaults to the cache folder the Windows scripts look in, so that
# they find the result with no further setting; elsewhere, set
# QT_WINDOWS_PREFIX=PREFIX. Shared DLLs; Core, Gui, Widgets and Test; no
# Network, Sql, Xml, DBus, Concurrent, PrintSupport or OpenGL; bundled
# third-party code; no ICU; tablet events off (Debian's repacked source has
# no wintab header).
set -eu
cd "$(dirname "$0")/.."
name=qt-6.4.2-windows-x86_64-mingw
prefix="${1:-${XDG_CACHE_HOME:-$HOME/.cache}/corlith-remote-manager/$name}"
work="${QT_BUILD_DIR:-$PWD/build/qt-windows}"

export DEBIAN_FRONTEND=noninteractive
if ! grep -rqs '^deb-src .*bookworm' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "deb-src http://deb.debian.org/debian bookworm main" > /etc/apt/sources.list.d/corlith-deb-src.list
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends dpkg-dev cmake ninja-build perl python3 \
    g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools

mkdir -p "$work"
cd "$work"
[ -d qtbase-src ] || {
    apt-get source qt6-base=6.4.2+dfsg-10  # unpacked with Debian's patches
    mv qt6-base-6.4.2+dfsg qtbase-src
}

# Qt 6.4.2's Windows platform plugin uses a dynamic-GL helper even when
# OpenGL is off.
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    qtbase-src/src/plugins/platforms/windows/qwindowswindow.cpp

cat > mingw.cmake <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN

cmake -S qtbase-src -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/mingw.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_opengl=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_xml=OFF -DFEATURE_testlib=ON -DFEATURE_icu=OFF -DFEATURE_system_zlib=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_tabletevent=OFF
cmake --build build --parallel 2
cmake --install build
find "$prefix" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
echo "Qt for Windows installed in $prefix"
