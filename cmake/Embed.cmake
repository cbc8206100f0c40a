# Embeds files (injected scripts, icons) into the binary as byte arrays, so the
# sources stay real .js/.rgba files and nothing is read from disk at run time.
#   zelvor_embed(TARGET name NAMESPACE ns FILES symbol=path ...)
# generates <name>_embedded.hpp with `extern const std::string_view symbol;`.
function(zelvor_embed)
  cmake_parse_arguments(ARG "" "TARGET;NAMESPACE;HEADER" "FILES" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(header ${out_dir}/${ARG_HEADER})
  set(source ${out_dir}/${ARG_TARGET}_embedded.cpp)
  set(deps)
  set(pairs)
  foreach(entry IN LISTS ARG_FILES)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 symbol)
    list(GET parts 1 path)
    get_filename_component(abs ${path} ABSOLUTE)
    list(APPEND deps ${abs})
    list(APPEND pairs "${symbol}=${abs}")
  endforeach()
  # One shell word: a list separator would end the command line.
  string(REPLACE ";" "|" pairs "${pairs}")
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -DHEADER=${header} -DSOURCE=${source} -DNAMESPACE=${ARG_NAMESPACE}
            "-DPAIRS=${pairs}" -P ${PROJECT_SOURCE_DIR}/cmake/EmbedGenerate.cmake
    DEPENDS ${deps} ${PROJECT_SOURCE_DIR}/cmake/EmbedGenerate.cmake
    COMMENT "Embedding ${ARG_HEADER}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${source} ${header})
  target_include_directories(${ARG_TARGET} PUBLIC ${out_dir})
endfunction()
