/*
 * Checks the command access list built for the window pattern main: its size and grouping, which
 * requests checkAccess lets through, and that a bad pattern fails the build.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kivo/access_list.hpp"
#include "kivo/origin.hpp"

namespace {

const kivo::AccessList& accessList() {
  // Built once and shared by the tests; take() assumes the build succeeds.
  static const kivo::AccessList list = kivo::buildAccessList("main").take();
  return list;
}

TEST(access_list_test, holds_92_keys_each_with_one_entry_for_main_on_our_origin) {
  const auto& list = accessList();
  EXPECT_EQ(list.size(), 92u);
  std::map<std::string, int> perGroup;
  std::string previous;
  for (const auto& [key, entries] : list) {
    // Strictly increasing keys: the list is sorted and holds no duplicates.
    EXPECT_LT(previous, key);
    previous = key;
    ASSERT_EQ(entries.size(), 1u) << key;
    const kivo::AccessEntry& e = entries.front();
    EXPECT_EQ(e.callerContext.kind, kivo::CallerContext::Kind::Local);
    ASSERT_EQ(e.windowPatterns.size(), 1u);
    EXPECT_EQ(e.windowPatterns.front().pattern(), "main");
    EXPECT_TRUE(e.webviewPatterns.empty());
    EXPECT_FALSE(e.scope.has_value());
    ++perGroup[key.substr(0, key.find('|'))];
  }
  // The group counts add up to the 92 keys: 8+4+5+22+8+1+12+4+28.
  const std::map<std::string, int> expected = {{"app", 8},  {"event", 4},     {"image", 5},  {"menu", 22},    {"path", 8},
                                               {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(perGroup, expected);
}

TEST(access_list_test, the_check_allows_only_listed_commands_from_main_on_our_origin) {
  struct Row {
    const char* key;
    std::string origin;
    const char* window;
    bool allowed;
  };
  const std::string app(kivo::appOrigin);
  // Refused rows cover another origin, a host that only begins like ours, an empty origin, another
  // window and one merely starting with main, commands not on the list and an empty command name.
  for (const Row& r : {Row{"path|join", app, "main", true}, Row{"tray|new", app, "main", true},
                       Row{"window|inner_size", app, "main", true},
                       Row{"path|join", "https://evil.example", "main", false},
                       Row{"path|join", "http://kivo.localhost.evil", "main", false}, Row{"path|join", "", "main", false},
                       Row{"path|join", app, "other", false}, Row{"path|join", app, "mainx", false},
                       Row{"window|set_title", app, "main", false}, Row{"window|close", app, "main", false},
                       Row{"path|", app, "main", false}}) {
    // The window label doubles as the webview label.
    const auto result = kivo::checkAccess(accessList(), r.key, {r.origin, r.window, r.window});
    EXPECT_EQ(result.ok(), r.allowed) << r.key << " from " << r.origin << " in " << r.window;
    if (!result.ok()) {
      EXPECT_EQ(result.error().kind, kivo::ErrorKind::Refused);
    }
  }
}

TEST(access_list_test, a_window_pattern_that_is_not_a_glob_fails_the_build) {
  // An unclosed bracket is not a valid glob.
  EXPECT_FALSE(kivo::buildAccessList("[main").ok());
}

}  // namespace
