#include <gtest/gtest.h>

#include "kivo/asset_key.hpp"
#include "kivo/text.hpp"

namespace {

TEST(asset_key_test, normalises_separators_and_dots_but_keeps_parents) {
  struct Row {
    const char* in;
    const char* key;
  };
  for (const Row& r : {Row{"index.html", "/index.html"}, Row{"/index.html", "/index.html"}, Row{"", "/"},
                       Row{"/", "/"}, Row{"s/index.html", "/s/index.html"}, Row{"a//b/./c", "/a/b/c"},
                       Row{"a\\b\\c.txt", "/a/b/c.txt"}, Row{"a/../index.html", "/a/../index.html"},
                       Row{"./x", "/x"}, Row{"water sound notes.txt", "/water sound notes.txt"}}) {
    EXPECT_EQ(kivo::assetKeyOf(r.in), r.key) << r.in;
  }
}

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
  for (const Row& r : {Row{"plain", "plain"}, Row{"caf\xC3\xA9", "caf\xC3\xA9"}, Row{"\xFF", fffd},
                       Row{"a\xC3", "a" + fffd}, Row{"\xE2\x9C", fffd},             // truncated sequence: one
                       Row{"\xED\xA0\x80", fffd + fffd + fffd},                     // surrogate: each byte
                       Row{"\xC0\xAF", fffd + fffd}, Row{"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
                       Row{"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}}) {
    EXPECT_EQ(kivo::utf8Lossy(r.in), r.out);
  }
}

}  // namespace
