# Cross build for 64-bit Windows with the posix thread model of MinGW-w64,
# whose default (win32) model lacks std::thread and std::mutex.
#
# A Qt for Windows is found through CMAKE_PREFIX_PATH; its folder must also be
# on CMAKE_FIND_ROOT_PATH, since packages are looked up under the roots only:
# pass -DCMAKE_FIND_ROOT_PATH="/usr/x86_64-w64-mingw32;<qt>" (the scripts do).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
if(NOT CMAKE_FIND_ROOT_PATH)
    set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The program links the MinGW runtime as DLLs, as Qt's own DLLs do: one C++
# runtime in the process, shipped beside the executable.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
