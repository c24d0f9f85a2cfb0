#pragma once
// The platform shell: event loop, windows and web views. The core's command groups read
// window state through it; each platform layer implements it once.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/error.hpp"
#include "kivo/host_config.hpp"

namespace kivo {

class Host;
struct MenuNode;

struct Position {
  double x = 0, y = 0;
};
struct Size {
  double width = 0, height = 0;
};

struct Monitor {
  std::string name;
  Position position;
  Size size;
  double scaleFactor = 1;
};

struct WindowState {
  std::string label;
  std::string title;
  Position innerPosition, outerPosition;
  Size innerSize, outerSize;  // physical pixels
  double scaleFactor = 1;
  std::string theme;  // "light" or "dark"
  bool alwaysOnTop = false, closable = true, decorated = true, enabled = true, focused = false, fullscreen = false,
       maximizable = true, maximized = false, minimizable = true, minimized = false, resizable = true, visible = true;
};

struct WebviewInfo {
  std::string label;
  std::string windowLabel;
  Position position;
  Size size;
};

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  virtual std::vector<std::string> windowLabels() const = 0;
  virtual std::optional<WindowState> windowState(std::string_view label) const = 0;
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> currentMonitor(std::string_view windowLabel) const = 0;
  virtual std::optional<Monitor> primaryMonitor() const = 0;
  virtual std::optional<Position> cursorPosition() const = 0;
  virtual Status toggleMaximize(std::string_view windowLabel) = 0;
  virtual std::vector<WebviewInfo> webviews() const = 0;
  virtual Status toggleDevtools(std::string_view webviewLabel) = 0;
  // Runs a script of the bridge in a page (event delivery).
  virtual void evaluateScript(std::string_view webviewLabel, const std::string& script) = 0;
  virtual Result<Icon> decodeImage(std::string_view bytes) const = 0;
  virtual Status popupMenu(const MenuNode& menu, std::string_view windowLabel,
                                 std::optional<Position> at) = 0;
  virtual Status setWindowMenu(std::string_view windowLabel, const MenuNode* menu) = 0;
};

class Shell : public ShellServices {
 public:
  // Runs the event loop on the calling thread: creates the configured windows, calls the
  // host's set-up, and returns the exit status once the last window is gone.
  virtual int run(Host& host) = 0;
};

namespace platform {
// Creates the event loop on the calling (first) thread.
Result<std::unique_ptr<Shell>> createShell(const HostContext& context);
}  // namespace platform

}  // namespace kivo
