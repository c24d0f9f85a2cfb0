# kivo_win_resources(<target>): an object library with the executable's resources: the version
# resource, icon group 32512 (16-256 px, made from the brand icon at build time) and the manifest.
# Linked as objects so the resources reach every executable that uses the Win32 layer.
function(kivo_win_resources target)
  set(win_dir "${PROJECT_SOURCE_DIR}/win")
  find_program(KIVO_CONVERT convert REQUIRED)
  set(ico "${CMAKE_CURRENT_BINARY_DIR}/kivo.ico")
  add_custom_command(OUTPUT "${ico}"
    COMMAND "${KIVO_CONVERT}" "${KIVO_BRAND_ICON}" -background none -define icon:auto-resize=256,64,48,32,24,16 "${ico}"
    DEPENDS "${KIVO_BRAND_ICON}"
    COMMENT "Making the program icon"
    VERBATIM)
  set(KIVO_ICO "${ico}")
  set(KIVO_MANIFEST "${win_dir}/kivo.manifest")
  set(KIVO_RESOURCE_HEADER "${PROJECT_SOURCE_DIR}/src/platform/win/win_resources.h")
  configure_file("${win_dir}/kivo.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/kivo.rc" @ONLY)
  add_library(${target} OBJECT "${CMAKE_CURRENT_BINARY_DIR}/kivo.rc")
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/kivo.rc" PROPERTIES
    OBJECT_DEPENDS "${ico};${KIVO_MANIFEST};${KIVO_RESOURCE_HEADER}")
endfunction()
