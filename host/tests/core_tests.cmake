# The core's platform-neutral suites, one list for the native build and the Windows
# cross build (which runs them under wine): `adder` is the build's own test function.
macro(kivo_add_core_tests adder)
  cmake_language(CALL ${adder} siphash_test LIBS kivo_phf)
  cmake_language(CALL ${adder} perfect_hash_test LIBS kivo_bundlegen_lib)
  cmake_language(CALL ${adder} bundle_test LIBS kivo_core kivo_fixture_bundle PkgConfig::BROTLI)
  cmake_language(CALL ${adder} text_test LIBS kivo_core)
  cmake_language(CALL ${adder} content_type_test LIBS kivo_core kivo_fixture_bundle)
  cmake_language(CALL ${adder} serve_test LIBS kivo_core kivo_fixture_bundle)
  cmake_language(CALL ${adder} config_test HEADLESS LIBS kivo_fixture_bundle SOURCES ${PROJECT_SOURCE_DIR}/src/lib/config.cpp)
  cmake_language(CALL ${adder} bridge_test HEADLESS LIBS kivo_fixture_bundle SOURCES ${PROJECT_SOURCE_DIR}/src/lib/config.cpp)
endmacro()
