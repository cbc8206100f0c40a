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

# libcurl and libzip as the portable libraries use them. The Linux client
# loads both itself when first called (platform/linux/on_demand_library.hpp:
# linked, their dependency trees cost the start about 15 ms before main), so
# there they bring their headers and the loader's stand-in functions; every
# other build links them.
add_library(zelvor_curl INTERFACE)
add_library(zelvor::curl ALIAS zelvor_curl)
add_library(zelvor_libzip INTERFACE)
add_library(zelvor::libzip ALIAS zelvor_libzip)
if(ZELVOR_BACKEND STREQUAL "gtk")
  target_include_directories(zelvor_curl SYSTEM INTERFACE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
  target_include_directories(zelvor_libzip SYSTEM INTERFACE ${LIBZIP_INCLUDE_DIRS})
  target_link_libraries(zelvor_curl INTERFACE zelvor_on_demand_libraries)
  target_link_libraries(zelvor_libzip INTERFACE zelvor_on_demand_libraries)
else()
  target_link_libraries(zelvor_curl INTERFACE CURL::libcurl)
  target_link_libraries(zelvor_libzip INTERFACE PkgConfig::LIBZIP)
endif()

# The Windows build's libraries are static, in ZELVOR_WINDOWS_PREFIX; the
# toolchain file asks pkg-config for their static flags.
if(ZELVOR_BACKEND STREQUAL "gtk")
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET GLOBAL gio-2.0)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET GLOBAL webkit2gtk-4.1)
endif()
