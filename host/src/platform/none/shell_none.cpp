/*
 * Backs the headless shell with an in-memory list of window records built from the configured
 * windows. Queries read that list and toggles change it. Requests that would need a display either
 * succeed without effect, record what was asked (scripts, popup count) for tests to read, or fail.
 * run performs the host's setup once and then clears every record, as if all windows had closed.
 */
#include "shell_none.hpp"

#include <algorithm>

#include "kivo/host.hpp"
#include "kivo/platform.hpp"
#include "kivo/startup.hpp"

namespace kivo {

// Only windows flagged create get a record. Inner and outer size are both the configured size,
// since nothing adds decorations, and the theme is fixed to "light".
NoneShell::NoneShell(const HostContext& context) {
  for (const WindowSettings& w : context.config.windowList) {
    if (!w.create) continue;
    WindowState s;
    s.label = w.label;
    s.title = w.title;
    s.innerSize = {w.width, w.height};
    s.outerSize = {w.width, w.height};
    s.resizable = w.resizable;
    s.theme = "light";
    windows.push_back(s);
  }
}

std::vector<std::string> NoneShell::windowLabels() const {
  std::vector<std::string> out;
  for (const auto& w : windows) out.push_back(w.label);
  return out;
}

std::optional<WindowState> NoneShell::windowState(std::string_view label) const {
  for (const auto& w : windows) {
    if (w.label == label) return w;
  }
  return std::nullopt;
}

// One fixed 1920x1080 monitor at the origin with scale 1. currentMonitor ignores the label, so
// even an unknown window gets it.
std::vector<Monitor> NoneShell::monitors() const { return {Monitor{"none", {0, 0}, {1920, 1080}, 1}}; }
std::optional<Monitor> NoneShell::currentMonitor(std::string_view) const { return monitors().front(); }
std::optional<Monitor> NoneShell::primaryMonitor() const { return monitors().front(); }

// Flips the first record with a matching label; an unknown label gives NotFound and changes
// nothing.
Status NoneShell::toggleMaximize(std::string_view label) {
  for (auto& w : windows) {
    if (w.label == label) {
      w.maximized = !w.maximized;
      return success();
    }
  }
  return HostError{ErrorKind::NotFound, 0, "window not found: " + std::string(label)};
}

std::vector<WebviewInfo> NoneShell::webviews() const {
  std::vector<WebviewInfo> out;
  // Each window has exactly one web view under the same label, at (0,0) and filling the inner
  // size.
  for (const auto& w : windows) out.push_back({w.label, w.label, {0, 0}, w.innerSize});
  return out;
}

Status NoneShell::toggleDevtools(std::string_view) { return success(); }

// Kept in call order and never run.
void NoneShell::evaluateScript(std::string_view webviewLabel, const std::string& script) {
  scripts.emplace_back(std::string(webviewLabel), script);
}

Result<Icon> NoneShell::decodeImage(std::string_view) const {
  return HostError{ErrorKind::Platform, 0, "no image decoder without a display"};
}

Status NoneShell::popupMenu(const MenuNode&, std::string_view, std::optional<Position>) {
  ++popups;
  return success();
}

Status NoneShell::setWindowMenu(std::string_view, const MenuNode*) { return success(); }

// There is no event loop: after setup the records are cleared straight away. A failed setup is
// passed to fatalFailure, with setupFailureText put before its message.
int NoneShell::run(Host& host) {
  Status setup = host.runSetup();
  if (!setup) fatalFailure(std::string(setupFailureText) + setup.error().message);
  windows.clear();  // every window closed
  return 0;
}

namespace platform {

Result<std::unique_ptr<Shell>> createShell(const HostContext& context) {
  return std::unique_ptr<Shell>(std::make_unique<NoneShell>(context));
}

}  // namespace platform
}  // namespace kivo
