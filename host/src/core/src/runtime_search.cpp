/*
 * Plans where to look for the web runtime from settings that may come from an environment variable
 * or a policy. The read helper fetches each setting, prefers the variable and records which source
 * gave the value. The plan lists the release channels to try, in an order that another setting may
 * reverse, and says whether a browser install counts as stable.
 */
#include "kivo/runtime_search.hpp"

#include <algorithm>

namespace kivo {
namespace {

std::optional<SettingValue> read(const LoaderSetting& setting, const SettingReader& variable,
                                 const SettingReader& policy) {
  // When both are set the variable wins; the source text names the variable, or the policy with "
  // policy" appended.
  if (auto v = variable(setting.variable)) return SettingValue{*v, std::string(setting.variable)};
  if (auto v = policy(setting.policy)) return SettingValue{*v, std::string(setting.policy) + " policy"};
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "0,2" lists Stable and Dev; the order written does not matter, the search kind orders them.
std::vector<ReleaseChannel> channelsOf(std::string_view list) {
  bool wanted[4] = {false, false, false, false};
  bool any = false;
  while (true) {
    const auto comma = list.find(',');
    const std::string_view token = trim(list.substr(0, comma));
    // Only single digits 0–3 count, written in any order and with spaces or tabs around them. "2,
    // 0" yields Stable then Dev, and a list with no valid token, such as "" or "x", yields all
    // four.
    if (token.size() == 1 && token[0] >= '0' && token[0] <= '3') wanted[token[0] - '0'] = any = true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  std::vector<ReleaseChannel> out;
  for (int i = 0; i < 4; ++i) {
    if (wanted[i] || !any) out.push_back(static_cast<ReleaseChannel>(i));
  }
  return out;
}

// "0": most stable first, "1": least stable first; none for anything else.
std::optional<bool> leastStableFirst(const std::optional<SettingValue>& v) {
  if (!v) return std::nullopt;
  const std::string_view t = trim(v->value);
  if (t == "0") return false;
  if (t == "1") return true;
  return std::nullopt;
}

bool truthy(const std::optional<SettingValue>& v) {
  if (!v) return false;
  std::string t(trim(v->value));
  // ASCII-only lowercasing, so "TRUE" and " 1 " are both truthy.
  for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return t == "1" || t == "true";
}

}  // namespace

RuntimeSearch planRuntimeSearch(const SettingReader& variable, const SettingReader& policy) {
  RuntimeSearch plan;
  plan.browserFolder = read(kBrowserFolderSetting, variable, policy);
  plan.userDataFolder = read(kUserDataFolderSetting, variable, policy);
  const auto channels = read(kReleaseChannelsSetting, variable, policy);
  plan.channels = channelsOf(channels ? std::string_view(channels->value) : std::string_view());
  std::optional<bool> reverse = leastStableFirst(read(kChannelSearchKindSetting, variable, policy));
  // The preference setting is consulted only when the search-kind setting is absent or holds
  // neither "0" nor "1".
  if (!reverse) reverse = leastStableFirst(read(kChannelPreferenceSetting, variable, policy));
  if (reverse.value_or(false)) std::reverse(plan.channels.begin(), plan.channels.end());
  plan.browserCountsAsStable = truthy(read(kUseBrowserSetting, variable, policy));
  return plan;
}

std::string_view channelName(ReleaseChannel channel) {
  switch (channel) {
    case ReleaseChannel::Stable: return "runtime";
    case ReleaseChannel::Beta: return "beta";
    case ReleaseChannel::Dev: return "dev";
    case ReleaseChannel::Canary: return "canary";
  }
  return "?";
}

}  // namespace kivo
