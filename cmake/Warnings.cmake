# Warnings for our own targets only; errors when asked (CI) and we are the
# top-level project. The flags are GCC's and Clang's, so they suit a mingw-w64
# GCC build as well; MSVC is not a compiler this project builds with.
function(zelvor_warnings target)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                         -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
  # GCC 12 reports impossible overlaps in std::string concatenation at -O3
  # (a known false positive of its -Wrestrict); it says nothing about our code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(ZELVOR_WARNINGS_AS_ERRORS AND PROJECT_IS_TOP_LEVEL)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
