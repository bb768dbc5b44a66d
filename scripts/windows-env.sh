# Sourced, from the checkout's root, by the Windows scripts (and by a developer
# before `cmake --preset windows`): finds the Qt for Windows to build against
# and sets QT_WINDOWS_PREFIX to it, in this order:
#   1. QT_WINDOWS_PREFIX, if set;
#   2. the one unpacked before into the cache folder
#      ~/.cache/corlith-remote-manager/ (XDG_CACHE_HOME);
#   3. the prebuilt archive (QT_WINDOWS_ARCHIVE, or shared/toolchains/ beside
#      the checkout), unpacked once into that cache folder;
#   4. otherwise stop, naming the script that builds one from Debian's source.
QT_WINDOWS_NAME=qt-6.4.2-windows-x86_64-mingw
QT_WINDOWS_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/corlith-remote-manager"
# unpack_prebuilt NAME ARCHIVE: the archive's folder NAME into the cache
# folder, through a folder of its own so that a stopped unpacking leaves no
# half folder under the real name.
unpack_prebuilt() {
    echo "Unpacking $2 into $QT_WINDOWS_CACHE"
    mkdir -p "$QT_WINDOWS_CACHE"
    rm -rf "$QT_WINDOWS_CACHE/$1.part"
    mkdir "$QT_WINDOWS_CACHE/$1.part"
    tar -xJf "$2" -C "$QT_WINDOWS_CACHE/$1.part"
    mv "$QT_WINDOWS_CACHE/$1.part/$1" "$QT_WINDOWS_CACHE/$1"
    rmdir "$QT_WINDOWS_CACHE/$1.part"
}
# The archive: QT_WINDOWS_ARCHIVE if set, else the folder shared/toolchains/
# beside the checkout.
if [ -z "${QT_WINDOWS_ARCHIVE:-}" ]; then
    QT_WINDOWS_ARCHIVE="$(cd .. && pwd)/shared/toolchains/$QT_WINDOWS_NAME.tar.xz"
fi

if [ -n "${QT_WINDOWS_PREFIX:-}" ]; then
    :
elif [ -f "$QT_WINDOWS_CACHE/$QT_WINDOWS_NAME/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    QT_WINDOWS_PREFIX="$QT_WINDOWS_CACHE/$QT_WINDOWS_NAME"
elif [ -f "$QT_WINDOWS_ARCHIVE" ]; then
    unpack_prebuilt "$QT_WINDOWS_NAME" "$QT_WINDOWS_ARCHIVE"
    QT_WINDOWS_PREFIX="$QT_WINDOWS_CACHE/$QT_WINDOWS_NAME"
else
    echo "No Qt for Windows found: set QT_WINDOWS_PREFIX to one, QT_WINDOWS_ARCHIVE to $QT_WINDOWS_NAME.tar.xz" >&2
    echo "(looked for at $QT_WINDOWS_ARCHIVE), or build one with scripts/build-qt-windows.sh (1.5 to 2.5 hours)." >&2
    exit 1
fi
if [ ! -f "$QT_WINDOWS_PREFIX/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "QT_WINDOWS_PREFIX=$QT_WINDOWS_PREFIX holds no Qt 6 (no lib/cmake/Qt6/Qt6Config.cmake)" >&2
    exit 1
fi
export QT_WINDOWS_PREFIX

# The MinGW runtime DLLs the program and Qt link against.
MINGW_RUNTIME_DIRS="/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib"

# PostgreSQL's client library for Windows (libpq with OpenSSL), in the same
# way: LIBPQ_WINDOWS_PREFIX if set, else the one unpacked before into the
# cache folder, else the prebuilt archive beside the Qt one (LIBPQ_WINDOWS_ARCHIVE).
LIBPQ_WINDOWS_NAME=libpq-15.18-openssl-3.0.17-windows-x86_64-mingw
if [ -z "${LIBPQ_WINDOWS_ARCHIVE:-}" ]; then
    LIBPQ_WINDOWS_ARCHIVE="$(cd .. && pwd)/shared/toolchains/$LIBPQ_WINDOWS_NAME.tar.xz"
fi
if [ -n "${LIBPQ_WINDOWS_PREFIX:-}" ]; then
    :
elif [ -f "$QT_WINDOWS_CACHE/$LIBPQ_WINDOWS_NAME/include/libpq-fe.h" ]; then
    LIBPQ_WINDOWS_PREFIX="$QT_WINDOWS_CACHE/$LIBPQ_WINDOWS_NAME"
elif [ -f "$LIBPQ_WINDOWS_ARCHIVE" ]; then
    unpack_prebuilt "$LIBPQ_WINDOWS_NAME" "$LIBPQ_WINDOWS_ARCHIVE"
    LIBPQ_WINDOWS_PREFIX="$QT_WINDOWS_CACHE/$LIBPQ_WINDOWS_NAME"
else
    echo "No libpq for Windows found: set LIBPQ_WINDOWS_PREFIX to one, or LIBPQ_WINDOWS_ARCHIVE to" >&2
    echo "$LIBPQ_WINDOWS_NAME.tar.xz (looked for at $LIBPQ_WINDOWS_ARCHIVE; see shared/toolchains/README.md for its recipe)." >&2
    exit 1
fi
export LIBPQ_WINDOWS_PREFIX
