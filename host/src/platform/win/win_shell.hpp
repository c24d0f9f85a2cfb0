/*
 * Declares the Win32 shell and the per-window entries it keeps, one for each live top-level window
 * together with its web view.
 */
#pragma once
// The Win32 shell: one top-level window per configured window, each filled by its web view.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "kivo/shell.hpp"
#include "webview_win.hpp"

namespace kivo {

// Movable but not copyable, because it owns its web view.
struct WinHostWindow {
  std::string label;
  // Null only while createWindow builds the window; find(HWND) then matches this entry for any
  // handle.
  HWND hwnd = nullptr;
  SIZE minClient{0, 0};  // physical pixels; zero: no minimum
  std::unique_ptr<WinWebview> webview;
};

class WinShell final : public Shell {
 public:
  WinShell() = default;

  std::vector<std::string> windowLabels() const override;
  std::optional<WindowState> windowState(std::string_view label) const override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> currentMonitor(std::string_view windowLabel) const override;
  std::optional<Monitor> primaryMonitor() const override;
  std::optional<Position> cursorPosition() const override;
  Status toggleMaximize(std::string_view windowLabel) override;
  std::vector<WebviewInfo> webviews() const override;
  Status toggleDevtools(std::string_view webviewLabel) override;
  void evaluateScript(std::string_view webviewLabel, const std::string& script) override;
  Result<Icon> decodeImage(std::string_view bytes) const override;
  Status popupMenu(const MenuNode& menu, std::string_view windowLabel, std::optional<Position> at) override;
  Status setWindowMenu(std::string_view windowLabel, const MenuNode* menu) override;
  int run(Host& host) override;

  // Used by the window procedure; also matches an entry that has no handle yet.
  WinHostWindow* find(HWND hwnd);
  const WinHostWindow* find(std::string_view label) const;
  void windowDestroyed(HWND hwnd);
  // Set by run before the first window exists; null until then.
  Host* host = nullptr;

 private:
  Result<WinHostWindow> createWindow(const WindowSettings& settings);
  // Live windows in creation order; entries are erased on WM_DESTROY.
  std::vector<WinHostWindow> windows_;
};

}  // namespace kivo
