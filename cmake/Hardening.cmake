# Release hardening as Debian builds its own packages (dpkg-buildflags with
# hardening=+all): fortified libc calls, stack protector, stack-clash and
# control-flow protection, position-independent executables, and full RELRO
# with immediate binding. On for every Linux build without sanitizers, so the
# tree CTest packages is hardened as a release is; a sanitizer build brings
# its own instrumentation and leaves these out. The Windows build's linker
# defaults (ASLR, DEP) are its own.
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

if(ZELVOR_SANITIZE STREQUAL "")
  set(zelvor_hardening_default ON)
else()
  set(zelvor_hardening_default OFF)
endif()
option(ZELVOR_HARDENING "Harden the binaries as Debian's packages are (ignored with sanitizers)"
       ${zelvor_hardening_default})

if(ZELVOR_HARDENING AND ZELVOR_SANITIZE STREQUAL "" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # Level 3 needs the compiler's dynamic object sizes (GCC 12) and a C
  # library that uses them (glibc 2.34); otherwise level 2.
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
  check_cxx_source_compiles([=[
    #include <cstring>
    #if !defined(__has_builtin) || !__has_builtin(__builtin_dynamic_object_size)
    #error no dynamic object sizes
    #endif
    #if !defined(__GLIBC__) || __GLIBC__ * 100 + __GLIBC_MINOR__ < 234
    #error no fortify level 3 in the C library
    #endif
    int main() { return 0; }
  ]=] ZELVOR_HAS_FORTIFY_3)
  unset(CMAKE_REQUIRED_FLAGS)
  if(ZELVOR_HAS_FORTIFY_3)
    set(zelvor_fortify_level 3)
  else()
    set(zelvor_fortify_level 2)
  endif()

  # Fortification needs optimisation, and without it the C library warns in
  # every file: debug builds go without it.
  set(zelvor_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${zelvor_optimised}:-U_FORTIFY_SOURCE>"
                      "$<${zelvor_optimised}:-D_FORTIFY_SOURCE=${zelvor_fortify_level}>"
                      -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
