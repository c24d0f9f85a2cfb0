/*
 * Checks that kivo::parseVersion accepts only full major.minor.patch versions with optional
 * pre-release and build parts. It must reject leading zeros, empty identifiers, extra or missing
 * numbers and prefixes, and an accepted version must print back as its input text.
 */
#include <gtest/gtest.h>

#include "kivo/semver.hpp"

namespace {

TEST(semver_test, parses_strict_semantic_versions) {
  struct Row {
    const char* text;
    bool ok;
  };
  for (const Row& r : {Row{"0.1.0", true}, Row{"10.20.30", true}, Row{"1.0.0-alpha.1", true}, Row{"1.0.0+build.5", true},
                       Row{"1.0.0-rc.1+sha.5114f85", true}, Row{"0.1", false}, Row{"0.1.0.0", false},
                       Row{"01.1.0", false}, Row{"1.0.0-01", false}, Row{"1.0.0-", false}, Row{"v1.0.0", false},
                       Row{"", false}, Row{"1..0", false}, Row{"1.0.x", false}, Row{"1.0.0-a..b", false}}) {
    const auto v = kivo::parseVersion(r.text);
    EXPECT_EQ(v.ok(), r.ok) << r.text;
    if (v.ok()) {
      EXPECT_EQ(v.value().text(), r.text);
    }
  }
  // A parsed "0.1.0" exposes each number as its own unsigned field.
  const auto v = kivo::parseVersion("0.1.0");
  EXPECT_EQ(v.value().major, 0u);
  EXPECT_EQ(v.value().minor, 1u);
  EXPECT_EQ(v.value().patch, 0u);
}

}  // namespace
