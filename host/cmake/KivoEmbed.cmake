# kivo_write_if_changed(<file> <text>): leaves the file (and its timestamp) alone when it already
# holds the text, so what is built from it is not built again.
function(kivo_write_if_changed file text)
  set(old "")
  if(EXISTS "${file}")
    file(READ "${file}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${file}" "${text}")
  endif()
endfunction()

# kivo_embed_file(<file> <symbol> <output .cpp>): writes a source defining
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>Size;
# with the file's bytes. Written at configure time, and only when the bytes change.
function(kivo_embed_file file symbol output)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x..," 16 row)
  string(REGEX REPLACE "(${row})" "\\1\n  " bytes "${bytes}")
  set(text "// Generated from ${file}: do not edit.\n#include <cstddef>\n\n")
  string(APPEND text "extern const unsigned char ${symbol}[];\nextern const std::size_t ${symbol}Size;\n")
  string(APPEND text "const unsigned char ${symbol}[] = {\n  ${bytes}\n};\nconst std::size_t ${symbol}Size = ${size};\n")
  kivo_write_if_changed("${output}" "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endfunction()
