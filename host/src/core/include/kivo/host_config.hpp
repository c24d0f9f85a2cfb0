#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo/access_list.hpp"
#include "kivo/asset_reader.hpp"
#include "kivo/semver.hpp"

namespace kivo {

struct WindowSettings {
  std::string label;
  bool create = true;
  std::string url = "index.html";
  std::string title;
  double width = 800, height = 600;
  std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool focus = true, focusable = true, visible = true, decorations = true, shadow = true;
  bool dragDropEnabled = true;  // the host takes dropped files; the page never sees them
  bool fullscreen = false, maximized = false, transparent = false;
  bool alwaysOnTop = false, alwaysOnBottom = false, visibleOnAllWorkspaces = false;
  bool contentProtected = false, skipTaskbar = false;
  bool incognito = false;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true, generalAutofillEnabled = true;
  std::optional<std::string> additionalBrowserArgs;  // unset: the host's default arguments
  std::optional<std::string> userAgent, proxyUrl, theme, backgroundColor;
  std::optional<bool> devtools;                       // unset: the host's default, see devtoolsEnabled
  std::optional<std::string> backgroundThrottling;    // unset: the web view's default
  std::optional<std::string> dataDirectory;           // unset: the data folder named after the identifier
};

// Whether a window's web view offers developer tools ("Inspect Element"): what its settings ask,
// else only in debug builds of the host.
bool devtoolsEnabled(const WindowSettings& settings);

enum class RuntimeInstallMode { DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime };

struct HostConfig {
  std::string appName;
  std::string appVersion;
  std::string appIdentifier;
  std::vector<WindowSettings> windowList;
  std::string devServerUrl;
  std::string frontendDir;
  std::vector<std::string> bundleIcons;
  RuntimeInstallMode runtimeInstallMode = RuntimeInstallMode::DownloadBootstrapper;
  bool runtimeInstallSilent = true;
  std::optional<std::string> contentPolicy;
};

struct PackageDetails {
  std::string name;
  Version version;
  std::string authors;
  std::string description;
  std::string packageName;
};

struct Icon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct HostContext {
  HostConfig config;
  std::optional<Icon> defaultWindowIcon;
  AccessList access;
  PackageDetails package;
  std::unique_ptr<AssetReader> assets;

  const WindowSettings* window(std::string_view label) const;
};

// Built once, on the context thread, from the constants of the build.
Result<HostContext> createHostContext(const AssetBundle& bundle);

}  // namespace kivo
