/*
 * Implements the Shell interface on GTK 4 and WebKitGTK, keeping one GtkHostWindow record (label,
 * window, web view) per created window. createShell may set GSK_RENDERER before GTK starts. run
 * then registers schemes and notification permission, creates the configured windows, runs the
 * host's setup, and spins the main loop until windowDestroyed removes the last record. Queries
 * look windows up by label and report sizes and monitor geometry in device pixels, that is GTK's
 * logical sizes times the scale factor. Menu calls always return a Platform error.
 */
#include "gtk_shell.hpp"

#include <algorithm>

#include "rendering_linux.hpp"
#include "kivo/host.hpp"
#include "kivo/platform.hpp"
#include "kivo/startup.hpp"

namespace kivo {

GtkShell::~GtkShell() {
  // loop_ exists only once run has started, so a shell that never ran has nothing to release.
  if (loop_) g_main_loop_unref(loop_);
}

// A linear search where the first record with the label wins. The returned pointer points into
// windows_ and goes stale after any push_back or erase.
const GtkHostWindow* GtkShell::find(std::string_view label) const {
  for (const auto& w : windows_) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

const GtkHostWindow* GtkShell::findByWebview(WebKitWebView* view) const {
  for (const auto& w : windows_) {
    if (w.webview == view) return &w;
  }
  return nullptr;
}

void GtkShell::windowDestroyed(GtkWindow* window) {
  // Drops every record for this GtkWindow. An unknown window leaves the vector unchanged.
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.window == window; }),
                 windows_.end());
  // The last window gone: nothing keeps the process alive.
  if (windows_.empty() && loop_) g_main_loop_quit(loop_);
}

int GtkShell::run(Host& host) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  registerSchemes(webkit_web_context_get_default(), host, *this);
  // The permission handlers keep a raw pointer to this store, so the shell must own it for as long
  // as the web context can signal.
  notifyPermission_ = std::make_unique<NotifyPermissionStore>(webviewDataFolder(host.context().config.appIdentifier));
  keepNotificationPermission(webkit_web_context_get_default(), *notifyPermission_);
  WebKitNetworkSession* session = createNetworkSession(host.context().config.appIdentifier);

  for (const WindowSettings& settings : host.context().config.windowList) {
    if (!settings.create) continue;
    Result<GtkHostWindow> window = createWindow(host, *this, session, settings);
    // The first window that cannot be created ends the process; later settings are never tried.
    if (!window) fatalFailure(std::string(setupFailureText) + window.error().message);
    windows_.push_back(window.take());
  }
  // Renderers are chosen when a window is realized; later child processes get the environment
  // as it was given to us.
  if (forcedCairo_) {
    // Realizing picks each window's renderer while GSK_RENDERER is still set. Unsetting it only
    // afterwards keeps the forced value out of later child processes.
    for (const auto& w : windows_) gtk_widget_realize(GTK_WIDGET(w.window));
    g_unsetenv("GSK_RENDERER");
  }
  // Setup runs after every configured window exists, and its failure is fatal like a window
  // failure.
  Status setup = host.runSetup();
  if (!setup) fatalFailure(std::string(setupFailureText) + setup.error().message);

  // With no window created the loop would never be quit by windowDestroyed, so it is skipped and
  // run returns at once.
  if (!windows_.empty()) g_main_loop_run(loop_);
  drainAppRequests();
  g_object_unref(session);
  return 0;
}

std::vector<std::string> GtkShell::windowLabels() const {
  std::vector<std::string> out;
  for (const auto& w : windows_) out.push_back(w.label);
  return out;
}

std::optional<WindowState> GtkShell::windowState(std::string_view label) const {
  const GtkHostWindow* w = find(label);
  if (w == nullptr) return std::nullopt;
  GtkWidget* widget = GTK_WIDGET(w->window);
  WindowState s;
  s.label = w->label;
  const char* title = gtk_window_get_title(w->window);
  s.title = title ? title : "";
  s.scaleFactor = gtk_widget_get_scale_factor(widget);
  // For example, a web view 800×600 logical at scale 2 reports an inner size of 1600×1200.
  const double scale = s.scaleFactor;
  s.innerSize = {gtk_widget_get_width(GTK_WIDGET(w->webview)) * scale,
                 gtk_widget_get_height(GTK_WIDGET(w->webview)) * scale};
  s.outerSize = {gtk_widget_get_width(widget) * scale, gtk_widget_get_height(widget) * scale};
  // Only X11 gives a position; inner and outer positions are then the same value. Elsewhere both
  // keep their defaults.
  if (const auto p = x11WindowPosition(w->window)) s.innerPosition = s.outerPosition = *p;
  gboolean dark = FALSE;
  // The theme comes from the global GTK setting, so every window reports the same value.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  s.theme = dark ? "dark" : "light";
  s.closable = gtk_window_get_deletable(w->window);
  s.decorated = gtk_window_get_decorated(w->window);
  s.enabled = gtk_widget_get_sensitive(widget);
  s.focused = gtk_window_is_active(w->window);
  s.fullscreen = gtk_window_is_fullscreen(w->window);
  s.maximized = gtk_window_is_maximized(w->window);
  s.resizable = gtk_window_get_resizable(w->window);
  // No separate maximize flag is read: a resizable window counts as maximizable.
  s.maximizable = s.resizable;
  s.visible = gtk_widget_get_visible(widget);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w->window));
  // An unrealized window has no surface and so reports not minimized.
  s.minimized = surface && GDK_IS_TOPLEVEL(surface) &&
                (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
  return s;
}

namespace {

// GDK geometry is logical and the scale is an integer. For example, a 1920×1080 monitor at x=1920
// with scale 2 becomes 3840×2160 at x=3840. A missing connector gives an empty name.
Monitor toMonitor(GdkMonitor* m) {
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  const int scale = gdk_monitor_get_scale_factor(m);
  const char* name = gdk_monitor_get_connector(m);
  return {name ? name : "", {double(r.x * scale), double(r.y * scale)},
          {double(r.width * scale), double(r.height * scale)}, double(scale)};
}

}  // namespace

std::vector<Monitor> GtkShell::monitors() const {
  std::vector<Monitor> out;
  GListModel* list = gdk_display_get_monitors(gdk_display_get_default());
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    auto* m = GDK_MONITOR(g_list_model_get_item(list, i));
    out.push_back(toMonitor(m));
    // g_list_model_get_item returns a new reference, released once the monitor is copied.
    g_object_unref(m);
  }
  return out;
}

std::optional<Monitor> GtkShell::currentMonitor(std::string_view label) const {
  const GtkHostWindow* w = find(label);
  GdkSurface* surface = w ? gtk_native_get_surface(GTK_NATIVE(w->window)) : nullptr;
  // An unknown label or a window without a surface yet gives no monitor.
  if (surface == nullptr) return std::nullopt;
  GdkMonitor* m = gdk_display_get_monitor_at_surface(gdk_display_get_default(), surface);
  return m ? std::optional<Monitor>(toMonitor(m)) : std::nullopt;
}

std::optional<Monitor> GtkShell::primaryMonitor() const {
  const auto all = monitors();
  // The primary monitor is simply the first one the display lists.
  return all.empty() ? std::nullopt : std::optional<Monitor>(all.front());
}

std::optional<Position> GtkShell::cursorPosition() const { return x11CursorPosition(); }

Status GtkShell::toggleMaximize(std::string_view label) {
  const GtkHostWindow* w = find(label);
  if (w == nullptr) return HostError{ErrorKind::NotFound, 0, "window not found: " + std::string(label)};
  if (gtk_window_is_maximized(w->window)) gtk_window_unmaximize(w->window);
  else gtk_window_maximize(w->window);
  return success();
}

std::vector<WebviewInfo> GtkShell::webviews() const {
  std::vector<WebviewInfo> out;
  for (const auto& w : windows_) {
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.webview));
    // The window label doubles as the web view label, and the web view is always placed at 0,0.
    out.push_back({w.label, w.label, {0, 0},
                   {gtk_widget_get_width(GTK_WIDGET(w.webview)) * scale,
                    gtk_widget_get_height(GTK_WIDGET(w.webview)) * scale}});
  }
  return out;
}

Status GtkShell::toggleDevtools(std::string_view label) {
  const GtkHostWindow* w = find(label);
  if (w == nullptr) return HostError{ErrorKind::NotFound, 0, "web view not found: " + std::string(label)};
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->webview);
  // The inspector has a web view only while it is open, so this toggles between close and show.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) webkit_web_inspector_close(inspector);
  else webkit_web_inspector_show(inspector);
  return success();
}

void GtkShell::evaluateScript(std::string_view label, const std::string& script) {
  const GtkHostWindow* w = find(label);
  // An unknown label is ignored silently. The script runs without a result callback, so its
  // outcome and errors are not seen.
  if (w == nullptr) return;
  webkit_web_view_evaluate_javascript(w->webview, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

Status GtkShell::popupMenu(const MenuNode&, std::string_view, std::optional<Position>) {
  return HostError{ErrorKind::Platform, 0, "menus are not shown by this platform layer"};
}

Status GtkShell::setWindowMenu(std::string_view, const MenuNode*) {
  return HostError{ErrorKind::Platform, 0, "menus are not shown by this platform layer"};
}

namespace platform {

Result<std::unique_ptr<Shell>> createShell(const HostContext& context) {
  // Window managers, taskbars and desktop entries match windows by the program's name (X11's
  // WM_CLASS): the application identifier, as a desktop entry "<identifier>.desktop" expects.
  g_set_prgname(context.config.appIdentifier.c_str());
  // On the CPU GTK's GL renderer costs the process ~100 MiB of llvmpipe state and paints no
  // faster than cairo.
  const RenderingChoice& rendering = machineRendering();
  // Cairo counts as forced whenever the rendering choice names a toolkit renderer. run then clears
  // the variable after realizing the windows.
  const bool forceCairo = rendering.toolkitRenderer.has_value();
  // The variable must be set before gtk_init_check reads the environment.
  if (forceCairo) g_setenv("GSK_RENDERER", rendering.toolkitRenderer->c_str(), TRUE);
  if (!gtk_init_check()) {
    const char* display = g_getenv("DISPLAY");
    return HostError{ErrorKind::Platform, 0,
                     std::string("cannot open the display") + (display ? std::string(" ") + display : std::string())};
  }
  x11SetProgramClass(context.config.appIdentifier);
  return std::unique_ptr<Shell>(std::make_unique<GtkShell>(forceCairo));
}

}  // namespace platform
}  // namespace kivo
