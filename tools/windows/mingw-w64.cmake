# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread and
# std::mutex). Everything links the GCC runtime statically, so no MinGW DLL has to sit beside the module.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OVRA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OVRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OVRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OVRA_MINGW_TRIPLE}-windres)

# The static codec and image libraries built from Debian's sources (tools/windows/deps.sh). Read from
# the environment too, because try_compile projects re-read this file without the cache.
if(NOT OVRA_MINGW_DEPS AND DEFINED ENV{OVRA_MINGW_DEPS})
    set(OVRA_MINGW_DEPS "$ENV{OVRA_MINGW_DEPS}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${OVRA_MINGW_TRIPLE} ${OVRA_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Debian's JUCE package (its CMake files, and the native juceaide they run) lives outside the MinGW root.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
