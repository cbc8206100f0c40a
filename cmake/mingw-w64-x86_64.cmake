# Toolchain for the Windows x64 build, cross-compiled on Debian 12 with
# mingw-w64 and run under Wine. The libraries come from one prefix, made by
# scripts/windows-deps.sh, named by ZELVOR_WINDOWS_PREFIX (a cache variable,
# or the environment variable of the same name when the cache has none):
#
#   prefix=$(bash scripts/windows-deps.sh | tail -n1)
#   cmake -S . -B build-windows -G Ninja \
#     --toolchain cmake/mingw-w64-x86_64.cmake -DZELVOR_WINDOWS_PREFIX="$prefix"
#
# scripts/windows-deps.sh builds those libraries with this same file, and its
# cache is keyed by this file's hash: any change here rebuilds them.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix compilers: the -win32 flavour has no std::thread, std::mutex or
# std::condition_variable in GCC 12's libstdc++.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT ZELVOR_WINDOWS_PREFIX AND DEFINED ENV{ZELVOR_WINDOWS_PREFIX})
  set(ZELVOR_WINDOWS_PREFIX "$ENV{ZELVOR_WINDOWS_PREFIX}")
endif()
set(ZELVOR_WINDOWS_PREFIX "${ZELVOR_WINDOWS_PREFIX}" CACHE PATH
    "Prefix with the Windows libraries, made by scripts/windows-deps.sh")
if(ZELVOR_WINDOWS_PREFIX AND NOT IS_DIRECTORY "${ZELVOR_WINDOWS_PREFIX}")
  message(FATAL_ERROR "ZELVOR_WINDOWS_PREFIX=${ZELVOR_WINDOWS_PREFIX} does not exist: "
                      "scripts/windows-deps.sh prints the one to use")
endif()
# try_compile() reads this file again in a project of its own, where the
# cache above is not seen.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELVOR_WINDOWS_PREFIX)

# The prefix first: it holds the static zlib, which must win over the import
# library (libz.dll.a) beside it in the mingw sysroot.
set(CMAKE_FIND_ROOT_PATH ${ZELVOR_WINDOWS_PREFIX} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZLIB_USE_STATIC_LIBS ON)

# pkg-config sees the prefix's modules and nothing of the build machine's,
# whose Linux libraries would otherwise be found under the same names. Every
# library in the prefix is static, so its private dependencies (ws2_32, zlib,
# bcrypt...) are always wanted: --static asks for them.
if(ZELVOR_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${ZELVOR_WINDOWS_PREFIX}/lib/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/nonexistent")
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# Programs that need libgcc_s_seh-1.dll, libstdc++-6.dll or
# libwinpthread-1.dll beside them exit with code 53 under Wine, before main():
# link those runtimes in. -static also makes -lz pick libz.a, not the DLL's
# import library; the Windows system libraries are import libraries either way.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# CTest and try_run() run the programs through Wine, by way of
# run_in_wine.sh, which starts a program once more when Wine itself failed to
# start it. WINEPREFIX is the caller's; WINEDEBUG too, with Wine's errors of
# the one channel that names that failure added.
find_program(ZELVOR_WINE NAMES wine)
find_program(ZELVOR_BASH NAMES bash)
if(ZELVOR_WINE AND ZELVOR_BASH)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ZELVOR_BASH};${CMAKE_CURRENT_LIST_DIR}/../tests/windows/run_in_wine.sh")
endif()
