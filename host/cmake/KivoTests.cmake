# kivo_add_test(<name> [HEADLESS] [LIBS ...] [SOURCES ...] [ARGS ...]): one GoogleTest binary per
# module, built from host/tests/<name>.cpp and registered with ctest. HEADLESS links the core with
# the display-less shell. The Windows cross build registers the same binaries as win_<name> and
# runs them under wine through ctest's emulator.
set(KIVO_TESTS_DIR "${PROJECT_SOURCE_DIR}/tests")

function(kivo_add_test name)
  cmake_parse_arguments(ARG "HEADLESS" "" "LIBS;SOURCES;ARGS" ${ARGN})
  add_executable(${name} ${KIVO_TESTS_DIR}/${name}.cpp ${ARG_SOURCES})
  if(ARG_HEADLESS)
    kivo_link_core(${name} kivo_platform_none)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/none)
  endif()
  target_include_directories(${name} PRIVATE ${KIVO_TESTS_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KIVO_FIXTURE_DIR="${KIVO_TESTS_DIR}/fixture/bundle")
  kivo_warnings(${name})
  set(test_name ${name})
  if(WIN32)
    set(test_name win_${name})
  endif()
  add_test(NAME ${test_name} COMMAND ${name} ${ARG_ARGS})
endfunction()
