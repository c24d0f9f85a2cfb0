/*
 * Checks how assetKeyOf turns a request path into an asset key.
 */
#include <gtest/gtest.h>

#include "kivo/asset_key.hpp"

namespace {

TEST(asset_key_test, normalises_separators_and_dots_but_keeps_parents) {
  struct Row {
    const char* in;
    const char* key;
  };
  // Each key gets one leading slash; doubled slashes, backslashes and . segments are folded,
  // spaces stay, and .. is kept as it stands.
  for (const Row& r : {Row{"index.html", "/index.html"}, Row{"/index.html", "/index.html"}, Row{"", "/"},
                       Row{"/", "/"}, Row{"s/index.html", "/s/index.html"}, Row{"a//b/./c", "/a/b/c"},
                       Row{"a\\b\\c.txt", "/a/b/c.txt"}, Row{"a/../index.html", "/a/../index.html"},
                       Row{"./x", "/x"}, Row{"water sound notes.txt", "/water sound notes.txt"}}) {
    EXPECT_EQ(kivo::assetKeyOf(r.in), r.key) << r.in;
  }
}

}  // namespace
