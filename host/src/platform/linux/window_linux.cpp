#include "gtk_shell.hpp"
#include "kivo/host.hpp"

namespace kivo {
namespace {

gboolean onClose(GtkWindow* window, gpointer) {
  gtk_window_destroy(window);
  return TRUE;
}

void onDestroy(GtkWidget* widget, gpointer shell) { static_cast<GtkShell*>(shell)->windowDestroyed(GTK_WINDOW(widget)); }

void onRealize(GtkWidget* widget, gpointer) { x11CenterWindow(GTK_WINDOW(widget)); }

// The web view covers the whole window, so the theme's window background is never seen; without
// a GPU, filling it anyway costs a whole-window pass on the UI thread for every frame the page draws.
void dropWindowBackground(GtkWindow* window) {
  static GtkCssProvider* css = [] {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, "window.kivo-host { background: none; }", -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return provider;
  }();
  (void)css;
  gtk_widget_add_css_class(GTK_WIDGET(window), "kivo-host");
}

// The program's icon for the title bar and taskbar. GTK 4 takes window icons from icon themes
// only, where nothing of ours is installed, so the surface gets the pixels once it exists.
void setIcon(GtkWidget* widget, gpointer iconData) {
  const auto* icon = static_cast<const Icon*>(iconData);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  GBytes* pixels = g_bytes_new(icon->rgba.data(), icon->rgba.size());
  GdkTexture* texture = gdk_memory_texture_new(static_cast<int>(icon->width), static_cast<int>(icon->height),
                                               GDK_MEMORY_R8G8B8A8, pixels, icon->width * 4);
  GList* list = g_list_append(nullptr, texture);
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), list);
  g_list_free(list);
  g_object_unref(texture);
  g_bytes_unref(pixels);
}

}  // namespace

Result<GtkHostWindow> createWindow(Host& host, GtkShell& shell, WebKitNetworkSession* session,
                                   const WindowSettings& settings) {
  GtkHostWindow w;
  w.label = settings.label;
  w.window = GTK_WINDOW(gtk_window_new());
  if (w.window == nullptr) return HostError{ErrorKind::Platform, 0, "cannot create the window " + settings.label};
  gtk_window_set_title(w.window, settings.title.c_str());
  dropWindowBackground(w.window);
  gtk_window_set_default_size(w.window, static_cast<int>(settings.width), static_cast<int>(settings.height));
  gtk_window_set_resizable(w.window, settings.resizable);
  gtk_window_set_decorated(w.window, settings.decorations);
  gtk_window_set_deletable(w.window, settings.closable);
  if (settings.maximized) gtk_window_maximize(w.window);
  if (settings.fullscreen) gtk_window_fullscreen(w.window);

  w.webview = createWebview(host, session, settings);
  if (w.webview == nullptr) return HostError{ErrorKind::Platform, 0, "cannot create the web view"};
  GtkWidget* view = GTK_WIDGET(w.webview);
  // The window's minimum size is its content's: the web view never gets narrower than this.
  gtk_widget_set_size_request(view, static_cast<int>(settings.minWidth.value_or(-1)),
                              static_cast<int>(settings.minHeight.value_or(-1)));
  gtk_widget_set_hexpand(view, TRUE);
  gtk_widget_set_vexpand(view, TRUE);
  gtk_window_set_child(w.window, view);

  g_signal_connect(w.window, "close-request", G_CALLBACK(onClose), nullptr);
  g_signal_connect(w.window, "destroy", G_CALLBACK(onDestroy), &shell);
  if (settings.center) g_signal_connect(w.window, "realize", G_CALLBACK(onRealize), nullptr);
  if (const auto& icon = host.context().defaultWindowIcon)
    g_signal_connect(w.window, "map", G_CALLBACK(setIcon), const_cast<Icon*>(&*icon));
  if (settings.dragDropEnabled) takeFileDrops(host, w);
  if (settings.visible) gtk_window_present(w.window);
  return w;
}

}  // namespace kivo
