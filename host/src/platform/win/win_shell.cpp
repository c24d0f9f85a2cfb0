/*
 * Runs the Win32 side of the host. run registers one window class and, for each configured window,
 * creates it with createWindow and attaches a web view. It then runs the host's setup and pumps
 * messages until no window is left. Each window's procedure reaches the shell through the pointer
 * passed to CreateWindowExW and kept in the window's user data. It finds its own entry in windows_
 * by handle to fit the web view, enforce a minimum size or report dropped files. Destroying a
 * window erases its entry, and an empty list ends the loop.
 */
#include "win_shell.hpp"

#include <shellapi.h>

#include <algorithm>

#include "kivo/host.hpp"
#include "kivo/platform.hpp"
#include "kivo/startup.hpp"
#include "drop_win.hpp"
#include "missing_runtime_win.hpp"
#include "win_resources.h"
#include "win_text.hpp"

namespace kivo {
namespace {

constexpr wchar_t kWindowClass[] = L"KivoWindow";

// Null until WM_NCCREATE has stored the shell pointer, because a new window's user data starts at
// zero.
WinShell* shellOf(HWND hwnd) { return reinterpret_cast<WinShell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// System-wide DPI over 96: a screen reporting 144 gives 1.5. Without a screen DC it assumes 96,
// and a non-positive reading gives 1.0, so the result is never zero or negative.
double scaleFactor() {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

// Grows a client size into the outer size the window's current styles need, because the minimum
// track size Windows asks for is an outer size.
SIZE outerFor(HWND hwnd, SIZE client) {
  RECT r{0, 0, client.cx, client.cy};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
  return {r.right - r.left, r.bottom - r.top};
}

void emitDrop(WinShell& shell, HWND hwnd, HDROP drop) {
  const win::FileDrag files = win::takeDrop(drop);
  const WinHostWindow* w = shell.find(hwnd);
  // The event goes out only when the window has an entry and run has already set the host.
  if (w != nullptr && shell.host != nullptr) reportFileDrag(*shell.host, w->label, files);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the last argument of CreateWindowExW; storing it here lets every later
  // message of this window find the shell.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  WinShell* shell = shellOf(hwnd);
  WinHostWindow* w = shell ? shell->find(hwnd) : nullptr;
  switch (message) {
    case WM_GETMINMAXINFO:
      // A zero axis means no minimum, so only configured axes override Windows' minimum. Example:
      // minWidth 400 at scale 1.5 is a 600-pixel client width, and outerFor adds the frame to it.
      if (w != nullptr && (w->minClient.cx > 0 || w->minClient.cy > 0)) {
        const SIZE outer = outerFor(hwnd, w->minClient);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (w->minClient.cx > 0) info->ptMinTrackSize.x = outer.cx;
        if (w->minClient.cy > 0) info->ptMinTrackSize.y = outer.cy;
      }
      return 0;
    case WM_SIZE:
      // Keeps the web view covering the client area; the check matters because sizing messages
      // arrive during CreateWindowExW, before run has attached a web view.
      if (w != nullptr && w->webview) {
        RECT client;
        GetClientRect(hwnd, &client);
        w->webview->fit(client);
      }
      return 0;
    case WM_DROPFILES:
      // The host takes dropped files; the page never sees them.
      if (shell != nullptr) emitDrop(*shell, hwnd, reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_CLOSE:
      // Leads to WM_DESTROY, where the entry and its web view are dropped.
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      if (shell != nullptr) shell->windowDestroyed(hwnd);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// An already registered class also counts as success; GetLastError is read only when
// RegisterClassExW returned zero.
bool registerClass() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // Win32 takes a system colour index plus one in place of a brush handle.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  // Taskbar and title bar: the program's own icon group at the system's sizes.
  wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(KIVO_ICON_GROUP), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(KIVO_ICON_GROUP), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Monitor rectangle in physical pixels with the device name; every monitor gets the same
// system-wide scale factor.
Monitor toMonitor(HMONITOR handle) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(handle, &info);
  const RECT& r = info.rcMonitor;
  return {win::narrow(info.szDevice), {double(r.left), double(r.top)}, {double(r.right - r.left), double(r.bottom - r.top)},
          scaleFactor()};
}

}  // namespace

// Builds the window hidden and returns its entry with the handle set; the caller must put the
// entry back into windows_ so the procedure keeps finding it. Logical sizes are multiplied by the
// system scale, so 800 by 600 at 1.25 becomes a 1000 by 750 client area, which AdjustWindowRectEx
// grows into the outer size.
Result<WinHostWindow> WinShell::createWindow(const WindowSettings& settings) {
  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!settings.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!settings.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!settings.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  // Turning decorations off replaces the whole style, dropping every flag set above, and leaves a
  // sizing frame with no caption.
  if (!settings.decorations) style = WS_POPUP | WS_THICKFRAME;
  DWORD exStyle = settings.dragDropEnabled ? WS_EX_ACCEPTFILES : 0;
  if (settings.alwaysOnTop) exStyle |= WS_EX_TOPMOST;
  if (settings.skipTaskbar) exStyle |= WS_EX_TOOLWINDOW;

  const double scale = scaleFactor();
  const SIZE client{static_cast<LONG>(settings.width * scale), static_cast<LONG>(settings.height * scale)};
  RECT r{0, 0, client.cx, client.cy};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  const int outerW = r.right - r.left, outerH = r.bottom - r.top;
  // Centres in the primary monitor's work area; the max keeps the top-left corner inside it when
  // the window is larger. Example: a 1920-pixel work area and a 1016-pixel outer width give x =
  // left + 452.
  if (settings.center) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    const RECT& work = info.rcWork;
    x = work.left + std::max(0L, (work.right - work.left - outerW) / 2);
    y = work.top + std::max(0L, (work.bottom - work.top - outerH) / 2);
  } else if (settings.x && settings.y) {
    x = static_cast<int>(*settings.x * scale);
    y = static_cast<int>(*settings.y * scale);
  }

  WinHostWindow w;
  w.label = settings.label;
  w.minClient = {static_cast<LONG>(settings.minWidth.value_or(0) * scale),
                 static_cast<LONG>(settings.minHeight.value_or(0) * scale)};
  windows_.push_back(std::move(w));  // found by the window procedure from the first message on
  HWND hwnd = CreateWindowExW(exStyle, kWindowClass, win::widen(settings.title).c_str(), style, x, y, outerW, outerH,
                              nullptr, nullptr, GetModuleHandleW(nullptr), this);
  // The placeholder is removed so it cannot answer find for some other window's messages.
  if (hwnd == nullptr) {
    windows_.pop_back();
    HostError e = win::lastError();
    e.message = "cannot create the window " + settings.label + ": " + e.message;
    return e;
  }
  // The placeholder is filled in and moved out, so windows_ is back to its earlier length on
  // return.
  windows_.back().hwnd = hwnd;
  // Only greys the close entry of the system menu.
  if (!settings.closable) EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  WinHostWindow created = std::move(windows_.back());
  windows_.pop_back();
  return created;
}

// The host is stored before any window exists because the window procedure reads it to report
// drops; any start-up failure ends the process through fatalFailure.
int WinShell::run(Host& h) {
  host = &h;
  if (!registerClass()) fatalFailure(std::string(setupFailureText) + win::lastError().message);

  for (const WindowSettings& settings : h.context().config.windowList) {
    if (!settings.create) continue;
    Result<WinHostWindow> window = createWindow(settings);
    if (!window) fatalFailure(std::string(setupFailureText) + window.error().message);
    windows_.push_back(window.take());
    WinHostWindow& w = windows_.back();
    // The entry already sits in windows_, so messages sent during web view creation find it.
    Result<std::unique_ptr<WinWebview>> view = createWebview(h, w.hwnd, settings);
    if (!view) {
      // The window stays hidden: the dialog stands alone.
      if (view.error().kind == ErrorKind::NotFound) platform::showMissingRuntimeDialog();
      fatalFailure(std::string(setupFailureText) + view.error().message);
    }
    w.webview = view.take();
    RECT client;
    GetClientRect(w.hwnd, &client);
    // The WM_SIZE sent during window creation found no web view, so the view is fitted here once.
    w.webview->fit(client);
    if (settings.visible) {
      ShowWindow(w.hwnd, settings.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
      if (settings.focus) SetForegroundWindow(w.hwnd);
    }
  }
  // Setup runs only after every configured window has its web view.
  Status setup = h.runSetup();
  if (!setup) fatalFailure(std::string(setupFailureText) + setup.error().message);

  MSG message;
  // Stops when no window is left, on WM_QUIT (GetMessageW returns 0) or on a GetMessageW error
  // (-1); with no windows created it returns at once.
  while (!windows_.empty() && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

// Returns the first entry that matches or has no handle yet, so during createWindow the
// placeholder answers for the window being built.
WinHostWindow* WinShell::find(HWND hwnd) {
  for (auto& w : windows_) {
    // A window being created has no handle yet; its messages belong to the last entry.
    if (w.hwnd == hwnd || w.hwnd == nullptr) return &w;
  }
  return nullptr;
}

const WinHostWindow* WinShell::find(std::string_view label) const {
  for (const auto& w : windows_) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

// Erasing the entry also destroys the web view it owns.
void WinShell::windowDestroyed(HWND hwnd) {
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.hwnd == hwnd; }),
                 windows_.end());
  // The last window gone: nothing keeps the process alive.
  if (windows_.empty()) PostQuitMessage(0);
}

std::vector<std::string> WinShell::windowLabels() const {
  std::vector<std::string> out;
  for (const auto& w : windows_) out.push_back(w.label);
  return out;
}

// Everything is read live from the handle in physical pixels; the theme is always reported as
// light.
std::optional<WindowState> WinShell::windowState(std::string_view label) const {
  const WinHostWindow* w = find(label);
  if (w == nullptr || w->hwnd == nullptr) return std::nullopt;
  WindowState s;
  s.label = w->label;
  // Room for the terminator, then cut back to the count actually copied.
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(w->hwnd)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(w->hwnd, title.data(), static_cast<int>(title.size()))));
  s.title = win::narrow(title);
  RECT outer, client;
  GetWindowRect(w->hwnd, &outer);
  GetClientRect(w->hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(w->hwnd, &origin);
  s.outerPosition = {double(outer.left), double(outer.top)};
  // The client rectangle always starts at 0,0, so its screen origin comes from ClientToScreen and
  // its right and bottom are the inner size.
  s.innerPosition = {double(origin.x), double(origin.y)};
  s.outerSize = {double(outer.right - outer.left), double(outer.bottom - outer.top)};
  s.innerSize = {double(client.right), double(client.bottom)};
  s.scaleFactor = scaleFactor();
  s.theme = "light";
  const auto style = GetWindowLongPtrW(w->hwnd, GWL_STYLE);
  s.resizable = (style & WS_THICKFRAME) != 0;
  s.maximizable = (style & WS_MAXIMIZEBOX) != 0;
  s.minimizable = (style & WS_MINIMIZEBOX) != 0;
  s.decorated = (style & WS_CAPTION) != 0;
  s.alwaysOnTop = (GetWindowLongPtrW(w->hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  s.enabled = IsWindowEnabled(w->hwnd);
  s.focused = GetForegroundWindow() == w->hwnd;
  s.maximized = IsZoomed(w->hwnd);
  s.minimized = IsIconic(w->hwnd);
  s.visible = IsWindowVisible(w->hwnd);
  return s;
}

std::vector<Monitor> WinShell::monitors() const {
  std::vector<Monitor> out;
  // A captureless lambda converts to the enumeration callback; the list travels in the LPARAM, and
  // returning TRUE moves on to the next monitor.
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<Monitor>*>(list)->push_back(toMonitor(m));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

std::optional<Monitor> WinShell::currentMonitor(std::string_view label) const {
  const WinHostWindow* w = find(label);
  if (w == nullptr || w->hwnd == nullptr) return std::nullopt;
  // Nearest monitor, so a window off every screen still gets one.
  return toMonitor(MonitorFromWindow(w->hwnd, MONITOR_DEFAULTTONEAREST));
}

std::optional<Monitor> WinShell::primaryMonitor() const {
  // Always has a value: the monitor holding the screen origin, else the primary one.
  return toMonitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

std::optional<Position> WinShell::cursorPosition() const {
  POINT p;
  if (!GetCursorPos(&p)) return std::nullopt;
  return Position{double(p.x), double(p.y)};
}

Status WinShell::toggleMaximize(std::string_view label) {
  const WinHostWindow* w = find(label);
  if (w == nullptr) return HostError{ErrorKind::NotFound, 0, "window not found: " + std::string(label)};
  // Restores a maximized window and maximizes any other, a minimized one included.
  ShowWindow(w->hwnd, IsZoomed(w->hwnd) ? SW_RESTORE : SW_MAXIMIZE);
  return success();
}

// One web view per window, named after the window for both labels, at 0,0 and as large as the
// client area; an entry without a handle reports 0 by 0.
std::vector<WebviewInfo> WinShell::webviews() const {
  std::vector<WebviewInfo> out;
  for (const auto& w : windows_) {
    RECT client{};
    if (w.hwnd) GetClientRect(w.hwnd, &client);
    out.push_back({w.label, w.label, {0, 0}, {double(client.right), double(client.bottom)}});
  }
  return out;
}

Status WinShell::toggleDevtools(std::string_view label) {
  const WinHostWindow* w = find(label);
  if (w == nullptr || !w->webview) return HostError{ErrorKind::NotFound, 0, "web view not found: " + std::string(label)};
  return w->webview->toggleDevtools();
}

void WinShell::evaluateScript(std::string_view label, const std::string& script) {
  const WinHostWindow* w = find(label);
  // A missing window or web view makes this a silent no-op.
  if (w != nullptr && w->webview) w->webview->evaluateScript(script);
}

// Both menu calls always refuse with a Platform error.
Status WinShell::popupMenu(const MenuNode&, std::string_view, std::optional<Position>) {
  return HostError{ErrorKind::Platform, 0, "menus are not shown by this platform layer"};
}

Status WinShell::setWindowMenu(std::string_view, const MenuNode*) {
  return HostError{ErrorKind::Platform, 0, "menus are not shown by this platform layer"};
}

namespace platform {

// The context is unused; the WinShell is handed out as a Shell.
Result<std::unique_ptr<Shell>> createShell(const HostContext&) {
  return std::unique_ptr<Shell>(std::make_unique<WinShell>());
}

}  // namespace platform
}  // namespace kivo
