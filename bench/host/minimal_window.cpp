// The floor to compare the host with: a bare GTK 4 window holding one WebKitGTK web view that
// shows a trivial page. No scheme handler, no bridge, default storage.
//   KIVO_BENCH_COMPOSITING=never  GL compositing off
//   KIVO_BENCH_LIKE_HOST=1        the renderer, compositing and WebGL the host picks on this machine, so
//                                 the two are compared painting the same way
//   KIVO_BENCH_FIELD=1            the page holds a focused text field (for key-to-paint latency)
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "rendering_linux.hpp"

static void quitWhenClosed(GtkWidget*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

int main() {
  const bool likeHost = g_strcmp0(g_getenv("KIVO_BENCH_LIKE_HOST"), "1") == 0;
  const kivo::RenderingChoice& rendering = kivo::platform::machineRendering();
  const bool softwareOnly = likeHost && !rendering.gpu;
  if (likeHost && rendering.toolkitRenderer) g_setenv("GSK_RENDERER", rendering.toolkitRenderer->c_str(), TRUE);
  if (!gtk_init_check()) return 1;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, "Kivo");
  gtk_window_set_default_size(window, 1280, 820);
  GtkWidget* view = webkit_web_view_new();
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  if (softwareOnly || g_strcmp0(g_getenv("KIVO_BENCH_COMPOSITING"), "never") == 0)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (softwareOnly) webkit_settings_set_enable_webgl(settings, FALSE);
  gtk_window_set_child(window, view);
  const bool field = g_strcmp0(g_getenv("KIVO_BENCH_FIELD"), "1") == 0;
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            field ? "<!DOCTYPE html><body style='background:#f6f3ee;font:24px sans-serif'><h1>Hello</h1>"
                                    "<input autofocus style='font:15px sans-serif;width:320px;padding:10px'></body>"
                                  : "<!DOCTYPE html><body style='background:#f6f3ee;font:24px sans-serif'><h1>Hello</h1></body>",
                            "about:blank");
  g_signal_connect(window, "destroy", G_CALLBACK(quitWhenClosed), loop);
  gtk_window_present(window);
  g_main_loop_run(loop);
  return 0;
}
