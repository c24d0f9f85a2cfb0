// Window placement on X11. GTK 4 leaves positions to the display server; on X11 we ask the
// server directly. Other display servers place windows themselves.
// Our headers first: Xlib defines `Status` as a macro.
#include "gtk_shell.hpp"

#include <gdk/x11/gdkx.h>

namespace kivo {
namespace {

// Pairs the Xlib connection with the X window id of one GTK surface, so the Xlib calls below can
// address the window directly.
struct X11Surface {
  Display* display = nullptr;
  Window window = 0;
};

// Gives no value before the window is realized (no surface yet) and on any non-X11 backend, which
// is what turns every function below into a no-op there.
std::optional<X11Surface> x11Surface(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  return X11Surface{GDK_SURFACE_XDISPLAY(surface), gdk_x11_surface_get_xid(surface)};
}

}  // namespace

// Translates the window's own origin (0,0) into root-window coordinates, giving its top-left on
// the screen in X device pixels.
std::optional<Position> x11WindowPosition(GtkWindow* window) {
  const auto s = x11Surface(window);
  if (!s) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(s->display, s->window, DefaultRootWindow(s->display), 0, 0, &x, &y, &child);
  return Position{double(x), double(y)};
}

// Centres by the default size, not the current allocation. Example: monitor x=0, width 1920,
// default width 800 gives x = (1920-800)/2 = 560; at scale 2 the window moves to 1120, because GDK
// geometry is in logical pixels and XMoveWindow takes device pixels.
void x11CenterWindow(GtkWindow* window) {
  const auto s = x11Surface(window);
  if (!s) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_surface_get_scale_factor(surface);
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  const int x = area.x + (area.width - width) / 2, y = area.y + (area.height - height) / 2;
  XMoveWindow(s->display, s->window, x * scale, y * scale);
}

// Hands the class to GDK's X11 display; on other displays nothing happens.
void x11SetProgramClass(const std::string& programClass) {
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) gdk_x11_display_set_program_class(display, programClass.c_str());
}

// XQueryPointer reports false when the pointer is on another screen than the root queried, so that
// case gives no value.
std::optional<Position> x11CursorPosition() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* x = gdk_x11_display_get_xdisplay(display);
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
  return Position{double(rx), double(ry)};
}

}  // namespace kivo
