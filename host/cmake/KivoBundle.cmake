# kivo_add_bundle(<target> EXPORT <dir> [SOURCES <dir>] [ALLOW_STALE])
# Builds a static library whose only source is the generated table of the export's files.
function(kivo_add_bundle target)
  cmake_parse_arguments(ARG "ALLOW_STALE" "EXPORT;SOURCES" "" ${ARGN})
  if(NOT IS_DIRECTORY "${ARG_EXPORT}" OR NOT EXISTS "${ARG_EXPORT}/index.html")
    message(FATAL_ERROR "front-end export not found at '${ARG_EXPORT}' (no index.html): run `make web-export` first")
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_EXPORT}/*")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  set(args --export "${ARG_EXPORT}" --output "${generated}")

  set(check_deps "")
  if(ARG_SOURCES)
    # Runs on every build: a newer source than the export fails the build before anything is embedded.
    set(stale_flag "")
    if(ARG_ALLOW_STALE)
      set(stale_flag --allow-stale)
    endif()
    add_custom_target(${target}_fresh
      COMMAND kivo-bundlegen --export "${ARG_EXPORT}" --sources "${ARG_SOURCES}" --check-only ${stale_flag}
      COMMENT "Checking that ${ARG_EXPORT} is current"
      VERBATIM)
    set(check_deps ${target}_fresh)
  endif()

  add_custom_command(OUTPUT "${generated}"
    COMMAND kivo-bundlegen ${args}
    DEPENDS kivo-bundlegen ${files}
    COMMENT "Embedding ${ARG_EXPORT}"
    VERBATIM)
  add_library(${target} STATIC "${generated}")
  target_link_libraries(${target} PUBLIC kivo_phf)
  if(check_deps)
    add_dependencies(${target} ${check_deps})
  endif()
endfunction()
