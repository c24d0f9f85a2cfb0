#pragma once
// The GTK 4 + WebKitGTK 6.0 shell: one GtkWindow with one WebKitWebView per configured window.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo/notify_permission.hpp"
#include "kivo/shell.hpp"

namespace kivo {

struct GtkHostWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;
};

class GtkShell final : public Shell {
 public:
  explicit GtkShell(bool forcedCairo = false) : forcedCairo_(forcedCairo) {}
  ~GtkShell() override;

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

  const GtkHostWindow* find(std::string_view label) const;
  const GtkHostWindow* findByWebview(WebKitWebView* view) const;
  void windowDestroyed(GtkWindow* window);

 private:
  std::vector<GtkHostWindow> windows_;
  GMainLoop* loop_ = nullptr;
  std::unique_ptr<NotifyPermissionStore> notifyPermission_;
  bool forcedCairo_;  // GSK_RENDERER was set by us, to be taken back once the windows exist
};

// Pieces of the shell, one job per file.
std::optional<std::filesystem::path> webviewDataFolder(const std::string& appIdentifier);  // data_folder_linux.cpp
WebKitNetworkSession* createNetworkSession(const std::string& appIdentifier);
void registerSchemes(WebKitWebContext* context, Host& host, GtkShell& shell);  // schemes_linux.cpp
void drainAppRequests();
WebKitWebView* createWebview(Host& host, WebKitNetworkSession* session, const WindowSettings& settings);  // webview_linux.cpp
Result<GtkHostWindow> createWindow(Host& host, GtkShell& shell, WebKitNetworkSession* session,
                                   const WindowSettings& settings);  // window_linux.cpp
void takeFileDrops(Host& host, GtkHostWindow& window);              // drop_linux.cpp
// The page's notification permission: the kept answer, else one question to the user.
void keepNotificationPermission(WebKitWebContext* context, NotifyPermissionStore& store);  // notify_permission_linux.cpp
void answerNotificationRequests(WebKitWebView* view);
// The page's notifications go to the desktop's notification service on the session bus.
void showNotificationsOnDesktop(WebKitWebView* view, const HostConfig& config);  // notify_linux.cpp

// X11 only (no-ops elsewhere): where a surface is, moving it, and the pointer.
std::optional<Position> x11WindowPosition(GtkWindow* window);                      // x11_linux.cpp
void x11CenterWindow(GtkWindow* window);
std::optional<Position> x11CursorPosition();
void x11SetProgramClass(const std::string& programClass);  // the class half of WM_CLASS

}  // namespace kivo
