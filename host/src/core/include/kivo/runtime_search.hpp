#pragma once
// How the web-view runtime is looked for, decided from the loader's six override settings. Each
// is read from its environment variable first, then from its policy value; the platform layer
// does the reading and the looking, this only decides.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// The runtime's release channels, most stable first. Stable is the runtime itself.
enum class ReleaseChannel { Stable, Beta, Dev, Canary };

struct LoaderSetting {
  std::string_view variable;  // environment variable
  std::string_view policy;    // policy value under the loader's policy key
};

inline constexpr LoaderSetting kBrowserFolderSetting{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "BrowserExecutableFolder"};
inline constexpr LoaderSetting kUserDataFolderSetting{"WEBVIEW2_USER_DATA_FOLDER", "UserDataFolder"};
inline constexpr LoaderSetting kReleaseChannelsSetting{"WEBVIEW2_RELEASE_CHANNELS", "ReleaseChannels"};
inline constexpr LoaderSetting kChannelSearchKindSetting{"WEBVIEW2_CHANNEL_SEARCH_KIND", "ChannelSearchKind"};
inline constexpr LoaderSetting kChannelPreferenceSetting{"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
                                                         "ReleaseChannelPreference"};
inline constexpr LoaderSetting kUseBrowserSetting{"WEBVIEW2_USE_EDGE_VIEW", "UseEdgeView"};

inline constexpr std::array<LoaderSetting, 6> kLoaderSettings{kBrowserFolderSetting,     kUserDataFolderSetting,
                                                              kReleaseChannelsSetting,   kChannelSearchKindSetting,
                                                              kChannelPreferenceSetting, kUseBrowserSetting};

// A setting's value and where it came from ("<variable>" or "<policy> policy"), for reports.
struct SettingValue {
  std::string value;
  std::string source;
};

// Reads one source; none when the setting is absent or empty there.
using SettingReader = std::function<std::optional<std::string>(std::string_view name)>;

struct RuntimeSearch {
  std::optional<SettingValue> browserFolder;   // set: only this folder, no registration is asked
  std::optional<SettingValue> userDataFolder;  // set: replaces the host's data folder
  std::vector<ReleaseChannel> channels;        // registrations to ask, in this order
  bool browserCountsAsStable = false;          // the installed stable browser serves the stable channel too
};

// Variables win over policy values. Unreadable values count as unset, so a typo never hides an
// installed runtime: channel lists keep their valid entries (all channels when none is valid),
// search kinds other than "0" and "1" mean most stable first, and the search kind wins over the
// older channel preference.
RuntimeSearch planRuntimeSearch(const SettingReader& variable, const SettingReader& policy);

std::string_view channelName(ReleaseChannel channel);

}  // namespace kivo
