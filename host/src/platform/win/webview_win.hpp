#pragma once
// The web view inside a window, behind a small interface: the vendor's runtime is found here;
// embedding it goes through the vendor's loader.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "kivo/error.hpp"
#include "kivo/host_config.hpp"

namespace kivo {

class Host;

class WinWebview {
 public:
  virtual ~WinWebview() = default;
  virtual void fit(const RECT& clientArea) = 0;
  virtual void evaluateScript(const std::string& script) = 0;
  virtual Status toggleDevtools() = 0;
};

// What the web-view environment is created with.
struct WebviewEnvironment {
  std::wstring browserFolder;
  std::optional<std::wstring> dataFolder;  // none: the web view's own default
  std::wstring arguments;
};
WebviewEnvironment webviewEnvironment(const HostContext& context, const std::wstring& browserFolder);

// Creates the web view filling `window` and loading the window's page. A NotFound error means
// no runtime is installed.
Result<std::unique_ptr<WinWebview>> createWebview(Host& host, HWND window, const WindowSettings& settings);

}  // namespace kivo
