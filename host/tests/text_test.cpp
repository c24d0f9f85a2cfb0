/*
 * Checks kivo::percentDecode and kivo::utf8Lossy on hand-picked inputs.
 */
#include <gtest/gtest.h>

#include "kivo/text.hpp"

namespace {

// Hex digits of either case decode. A trailing % or a % without two hex digits after it stays as
// text.
TEST(text_test, percent_decoding_turns_escapes_into_bytes) {
  EXPECT_EQ(kivo::percentDecode("water%20sound"), "water sound");
  EXPECT_EQ(kivo::percentDecode("%e2%9C%93"), "\xE2\x9C\x93");
  EXPECT_EQ(kivo::percentDecode("100%"), "100%");
  EXPECT_EQ(kivo::percentDecode("%zz%4"), "%zz%4");
  EXPECT_EQ(kivo::percentDecode("%2541"), "%41");  // decoded once only
}

TEST(text_test, invalid_utf8_becomes_replacement_characters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Row {
    std::string in, out;
  };
  // A truncated sequence becomes a single U+FFFD. A surrogate, an overlong form or a code point
  // above U+10FFFF yields one U+FFFD per byte.
  for (const Row& r : {Row{"plain", "plain"}, Row{"caf\xC3\xA9", "caf\xC3\xA9"}, Row{"\xFF", fffd},
                       Row{"a\xC3", "a" + fffd}, Row{"\xE2\x9C", fffd},             // truncated sequence: one
                       Row{"\xED\xA0\x80", fffd + fffd + fffd},                     // surrogate: each byte
                       Row{"\xC0\xAF", fffd + fffd}, Row{"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
                       Row{"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}}) {
    EXPECT_EQ(kivo::utf8Lossy(r.in), r.out);
  }
}

}  // namespace
