# Every library the build finds, in one place: the portable libraries' own,
# then the chosen backend's (guarded, so a build for another backend never
# looks for GTK). The standalone fuzz build includes this file too, with
# ZELVOR_BACKEND empty: it needs the portable libraries alone.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
# GLOBAL: the imported targets are used from every folder of the build.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET GLOBAL libpcre2-8)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)

# The Windows build's libraries are static, in ZELVOR_WINDOWS_PREFIX; the
# toolchain file asks pkg-config for their static flags.
if(ZELVOR_BACKEND STREQUAL "gtk")
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET GLOBAL gio-2.0)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET GLOBAL webkit2gtk-4.1)
endif()
