/*
 * Checks glob matching on labels, and that malformed patterns fail to compile.
 */
#include <gtest/gtest.h>

#include "kivo/glob.hpp"

namespace {

TEST(glob_test, matches_labels_and_rejects_broken_patterns) {
  struct Row {
    const char* pattern;
    const char* text;
    bool match;
  };
  // A pattern must match the whole text, and matching is case-sensitive. The rows cover '*' (which
  // also matches empty text), '?', character classes, negated classes with '!', and backslash
  // escapes.
  for (const Row& r : {Row{"main", "main", true}, Row{"main", "Main", false}, Row{"main", "main2", false},
                       Row{"m*", "main", true}, Row{"*", "", true}, Row{"ma?n", "main", true},
                       Row{"[lm]ain", "main", true}, Row{"[!m]ain", "main", false}, Row{"a\\*", "a*", true},
                       Row{"a\\*", "ab", false}, Row{"*n", "main", true}, Row{"*x*", "main", false}}) {
    const auto g = kivo::Glob::compile(r.pattern);
    ASSERT_TRUE(g.ok()) << r.pattern;
    EXPECT_EQ(g.value().matches(r.text), r.match) << r.pattern << " ~ " << r.text;
  }
  // An unclosed class and a backslash with nothing after it both fail to compile.
  EXPECT_FALSE(kivo::Glob::compile("[main").ok());
  EXPECT_FALSE(kivo::Glob::compile("main\\").ok());
}

}  // namespace
