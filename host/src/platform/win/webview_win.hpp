#pragma once
// The web view inside a window: the host's side of the system view interface. Origin requests
// are answered by the core, the page bridge runs through the view's hooks, and dropped files
// become host events.
#include <windows.h>

#include <memory>
#include <string>

#include "kivo/error.hpp"
#include "kivo/host_config.hpp"
#include "kivo/runtime_search.hpp"
#include "system_view_win.hpp"

namespace kivo {

class Host;

class WinWebview {
 public:
  virtual ~WinWebview() = default;
  virtual void fit(const RECT& clientArea) = 0;
  virtual void evaluateScript(const std::string& script) = 0;
  virtual Status toggleDevtools() = 0;
};

// What the view's environment is started with: the runtime folder, the data folder (the
// loader's override, else the one named after the identifier) and the browser arguments.
win::ViewEnvironmentOptions viewEnvironmentOptions(const HostContext& context, const WindowSettings& settings,
                                                   const RuntimeSearch& search, const std::wstring& browserFolder);
win::ViewSettings viewSettings(const WindowSettings& settings);

// Creates the web view filling `window` and loading the window's page. A NotFound error means
// no runtime is installed.
Result<std::unique_ptr<WinWebview>> createWebview(Host& host, HWND window, const WindowSettings& settings);

// Files dragged over a window become host events ("kivo://drag-enter", "-over", "-drop",
// "-leave") that nothing in the page has to listen to.
void reportFileDrag(Host& host, std::string_view windowLabel, const win::FileDrag& drag);

}  // namespace kivo
