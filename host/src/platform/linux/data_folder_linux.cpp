#include <filesystem>

#include "gtk_shell.hpp"

namespace kivo {

// Storage lives in $XDG_DATA_HOME/<identifier> (~/.local/share by default); if that cannot be
// resolved the web view keeps its own default folder and start-up goes on.
std::optional<std::filesystem::path> webviewDataFolder(const std::string& appIdentifier) {
  const char* data = g_get_user_data_dir();
  if (data == nullptr || *data == '\0') return std::nullopt;
  const std::filesystem::path dataDir = std::filesystem::path(data) / appIdentifier;
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) return std::nullopt;
  return dataDir;
}

WebKitNetworkSession* createNetworkSession(const std::string& appIdentifier) {
  const auto dataDir = webviewDataFolder(appIdentifier);
  const char* cache = g_get_user_cache_dir();
  if (!dataDir || cache == nullptr || *cache == '\0')
    return WEBKIT_NETWORK_SESSION(g_object_ref(webkit_network_session_get_default()));

  const std::filesystem::path cacheDir = std::filesystem::path(cache) / appIdentifier;
  WebKitNetworkSession* session = webkit_network_session_new(dataDir->c_str(), cacheDir.c_str());
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                               (*dataDir / "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session;
}

}  // namespace kivo
