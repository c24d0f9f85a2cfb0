/*
 * Tests kivo::planRuntimeSearch, which reads two setting sources, environment variables and
 * policies, each given as a SettingReader. From them it builds a channel list, a flag for counting
 * the browser as stable, and optional folder overrides. The readers here look names up in fixed
 * maps, so each case states exactly which settings exist. The table covers channel choice, order
 * and precedence, a second test checks folder values with their source, and a third checks that
 * every loader setting is asked of both readers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "kivo/runtime_search.hpp"

namespace {

using kivo::ReleaseChannel;
using Values = std::map<std::string, std::string, std::less<>>;

// Captures the map by reference, so the map must outlive the returned reader; each test keeps its
// map alive across the call. The std::less<> comparator lets find take the string_view without
// building a string.
kivo::SettingReader reader(const Values& values) {
  return [&values](std::string_view name) -> std::optional<std::string> {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// Joins channel names with commas, so runtime then dev gives "runtime,dev" and a whole plan
// compares as one string.
std::string order(const std::vector<ReleaseChannel>& channels) {
  std::string out;
  for (ReleaseChannel c : channels) out += (out.empty() ? "" : ",") + std::string(kivo::channelName(c));
  return out;
}

struct Case {
  const char* name;
  Values variables;
  Values policies;
  const char* channels;
  // Defaults to false, so only the browser rows need to set it.
  bool browserCountsAsStable = false;
};

TEST(runtime_search_test, channel_set_and_order_from_variables_and_policies) {
  // As the rows show, list numbers 0 to 3 stand for runtime, beta, dev and canary. "2,0" yields
  // runtime,dev in stable-first order, not in list order. Blanks and repeats are tolerated and
  // unknown entries are dropped, while a list with no valid entry falls back to every channel.
  const Case cases[] = {
      {"nothing set: every channel, most stable first", {}, {}, "runtime,beta,dev,canary"},
      {"a channel list", {{"WEBVIEW2_RELEASE_CHANNELS", "2,0"}}, {}, "runtime,dev"},
      {"a channel list with blanks and a repeat", {{"WEBVIEW2_RELEASE_CHANNELS", " 3 , 1,3"}}, {}, "beta,canary"},
      {"invalid entries are skipped", {{"WEBVIEW2_RELEASE_CHANNELS", "1,stable,7"}}, {}, "beta"},
      {"a list without a valid entry means every channel", {{"WEBVIEW2_RELEASE_CHANNELS", "x"}}, {},
       "runtime,beta,dev,canary"},
      {"the channel list policy", {}, {{"ReleaseChannels", "0"}}, "runtime"},
      {"the variable wins over the policy", {{"WEBVIEW2_RELEASE_CHANNELS", "1"}}, {{"ReleaseChannels", "0"}}, "beta"},
      {"search kind 1: least stable first", {{"WEBVIEW2_CHANNEL_SEARCH_KIND", "1"}}, {}, "canary,dev,beta,runtime"},
      {"search kind 0", {{"WEBVIEW2_CHANNEL_SEARCH_KIND", "0"}}, {}, "runtime,beta,dev,canary"},
      {"the search kind policy", {}, {{"ChannelSearchKind", "1"}}, "canary,dev,beta,runtime"},
      {"the older preference reverses too", {{"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "1"}}, {},
       "canary,dev,beta,runtime"},
      {"the preference policy", {}, {{"ReleaseChannelPreference", "1"}}, "canary,dev,beta,runtime"},
      {"the search kind wins over the preference",
       {{"WEBVIEW2_CHANNEL_SEARCH_KIND", "0"}, {"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "1"}}, {},
       "runtime,beta,dev,canary"},
      {"a search kind policy wins over a preference variable", {{"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "1"}},
       {{"ChannelSearchKind", "0"}}, "runtime,beta,dev,canary"},
      {"an unreadable search kind leaves the preference in charge",
       {{"WEBVIEW2_CHANNEL_SEARCH_KIND", "newest"}, {"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "1"}}, {},
       "canary,dev,beta,runtime"},
      {"order applies to the chosen channels",
       {{"WEBVIEW2_RELEASE_CHANNELS", "0,2"}, {"WEBVIEW2_CHANNEL_SEARCH_KIND", "1"}}, {}, "dev,runtime"},
      {"the browser as the stable runtime", {{"WEBVIEW2_USE_EDGE_VIEW", "1"}}, {}, "runtime,beta,dev,canary", true},
      {"the browser policy, as a word", {}, {{"UseEdgeView", "True"}}, "runtime,beta,dev,canary", true},
      {"the browser variable off wins over the policy", {{"WEBVIEW2_USE_EDGE_VIEW", "0"}}, {{"UseEdgeView", "1"}},
       "runtime,beta,dev,canary", false},
  };
  // None of these rows set a folder, so both folder overrides must stay empty.
  for (const Case& c : cases) {
    const kivo::RuntimeSearch plan = kivo::planRuntimeSearch(reader(c.variables), reader(c.policies));
    EXPECT_EQ(order(plan.channels), c.channels) << c.name;
    EXPECT_EQ(plan.browserCountsAsStable, c.browserCountsAsStable) << c.name;
    EXPECT_FALSE(plan.browserFolder.has_value()) << c.name;
    EXPECT_FALSE(plan.userDataFolder.has_value()) << c.name;
  }
}

// A folder's source is the variable's own name, or the policy name followed by " policy", and the
// variable wins when both are set.
TEST(runtime_search_test, folders_with_their_source) {
  const Values none;
  const Values variables = {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "C:\\rt"}, {"WEBVIEW2_USER_DATA_FOLDER", "D:\\data"}};
  const Values policies = {{"BrowserExecutableFolder", "C:\\policy-rt"}, {"UserDataFolder", "C:\\policy-data"}};

  kivo::RuntimeSearch plan = kivo::planRuntimeSearch(reader(variables), reader(policies));
  ASSERT_TRUE(plan.browserFolder && plan.userDataFolder);
  EXPECT_EQ(plan.browserFolder->value, "C:\\rt");
  EXPECT_EQ(plan.browserFolder->source, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
  EXPECT_EQ(plan.userDataFolder->value, "D:\\data");
  EXPECT_EQ(plan.userDataFolder->source, "WEBVIEW2_USER_DATA_FOLDER");

  plan = kivo::planRuntimeSearch(reader(none), reader(policies));
  ASSERT_TRUE(plan.browserFolder && plan.userDataFolder);
  EXPECT_EQ(plan.browserFolder->value, "C:\\policy-rt");
  EXPECT_EQ(plan.browserFolder->source, "BrowserExecutableFolder policy");
  EXPECT_EQ(plan.userDataFolder->value, "C:\\policy-data");
  EXPECT_EQ(plan.userDataFolder->source, "UserDataFolder policy");
}

TEST(runtime_search_test, every_setting_is_read_from_both_sources) {
  // A reader that records what it was asked for: each of the six names is looked up.
  std::vector<std::string> asked;
  const kivo::SettingReader record = [&asked](std::string_view name) -> std::optional<std::string> {
    asked.emplace_back(name);
    return std::nullopt;
  };
  (void)kivo::planRuntimeSearch(record, record);
  // Each entry of kLoaderSettings holds a variable name and a policy name, and both must appear
  // among the recorded lookups in any order.
  for (const kivo::LoaderSetting& s : kivo::kLoaderSettings) {
    EXPECT_NE(std::find(asked.begin(), asked.end(), s.variable), asked.end()) << s.variable;
    EXPECT_NE(std::find(asked.begin(), asked.end(), s.policy), asked.end()) << s.policy;
  }
}

}  // namespace
