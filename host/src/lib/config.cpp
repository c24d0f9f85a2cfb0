// The host's configuration, fixed at build time.
#include "kivo/host_config.hpp"
#include "kivo/platform.hpp"

#ifndef KIVO_APP_VERSION_TEXT
// The build may define the version text; it must parse as a semantic version, or createHostContext
// fails.
#define KIVO_APP_VERSION_TEXT "0.1.0"
#endif

namespace kivo {
namespace {

WindowSettings mainWindow() {
  WindowSettings w;
  // HostContext::window finds this window by its label, for instance to decide on developer tools;
  // the access list below is built for the same "main" label.
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.title = "Kivo";
  w.width = 1280;
  w.height = 820;
  w.minWidth = 900;
  w.minHeight = 600;
  w.center = true;
  w.dragDropEnabled = true;
  w.incognito = false;
  w.zoomHotkeysEnabled = false;
  w.useHttpsScheme = false;
  return w;
}

HostConfig hostConfig() {
  HostConfig c;
  c.appName = "Kivo";
  c.appVersion = KIVO_APP_VERSION_TEXT;
  c.appIdentifier = "com.korvelhub.kivo";
  c.windowList = {mainWindow()};
  c.devServerUrl = "http://localhost:3000";
  c.frontendDir = "../out";
  c.bundleIcons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                   "icons/icon.ico"};
  c.runtimeInstallMode = RuntimeInstallMode::DownloadBootstrapper;
  c.runtimeInstallSilent = true;
  c.contentPolicy = std::nullopt;
  return c;
}

}  // namespace

Result<HostContext> createHostContext(const AssetBundle& bundle) {
  HostContext ctx;
  ctx.config = hostConfig();
  ctx.defaultWindowIcon = platform::loadDefaultWindowIcon();

  // Each step returns its first error, so a bad version or access list yields no context at all.
  Result<Version> version = parseVersion(ctx.config.appVersion);
  if (!version) return version.error();
  ctx.package = {ctx.config.appName, version.take(), "", "Kivo — team conversation, sealed end to end", "kivo"};

  Result<AccessList> access = buildAccessList("main");
  if (!access) return access.error();
  ctx.access = access.take();

  ctx.assets = std::make_unique<EmbeddedAssets>(bundle);
  return ctx;
}

}  // namespace kivo
