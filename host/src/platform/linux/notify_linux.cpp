#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "gtk_shell.hpp"

namespace kivo {
namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* servicePath = "/org/freedesktop/Notifications";

// A notification the desktop shows for a page: clicking it reaches the page, closing either
// side closes the other.
struct Shown {
  WebKitNotification* note;
  GWeakRef view;
  Shown(WebKitNotification* n, WebKitWebView* v) : note(WEBKIT_NOTIFICATION(g_object_ref(n))) { g_weak_ref_init(&view, v); }
  ~Shown() {
    g_weak_ref_clear(&view);
    g_object_unref(note);
  }
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;
};

// A notification on its way to the desktop, whose id is not known yet.
struct Sending {
  std::unique_ptr<Shown> shown;
  bool closed = false;  // the page closed it meanwhile
};

struct Desktop {
  GDBusConnection* bus = nullptr;
  bool tried = false;
  std::string appName;
  std::string desktopEntry;
  std::map<guint32, std::unique_ptr<Shown>> shown;  // by the desktop's id
  std::vector<Sending*> sending;
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

std::map<guint32, std::unique_ptr<Shown>>::iterator findNote(WebKitNotification* note) {
  auto& shown = desktop().shown;
  for (auto it = shown.begin(); it != shown.end(); ++it)
    if (it->second->note == note) return it;
  return shown.end();
}

void onActionInvoked(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params, gpointer) {
  guint32 id = 0;
  const char* action = nullptr;
  g_variant_get(params, "(u&s)", &id, &action);
  auto it = desktop().shown.find(id);
  if (it == desktop().shown.end()) return;
  if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&it->second->view))) {
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view)); root && GTK_IS_WINDOW(root)) gtk_window_present(GTK_WINDOW(root));
    g_object_unref(view);
  }
  webkit_notification_clicked(it->second->note);
}

void onDesktopClosed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params, gpointer) {
  guint32 id = 0, reason = 0;
  g_variant_get(params, "(uu)", &id, &reason);
  auto it = desktop().shown.find(id);
  if (it == desktop().shown.end()) return;
  std::unique_ptr<Shown> gone = std::move(it->second);
  desktop().shown.erase(it);
  webkit_notification_close(gone->note);  // the page hears of it; our own "closed" finds nothing left
}

GDBusConnection* bus() {
  Desktop& d = desktop();
  if (d.tried) return d.bus;
  d.tried = true;
  d.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (d.bus == nullptr) return nullptr;  // no session bus: notifications have nowhere to go
  g_dbus_connection_signal_subscribe(d.bus, service, service, "ActionInvoked", servicePath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, onActionInvoked, nullptr, nullptr);
  g_dbus_connection_signal_subscribe(d.bus, service, service, "NotificationClosed", servicePath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, onDesktopClosed, nullptr, nullptr);
  return d.bus;
}

// The page closed it, or WebKit did on showing a newer one with the same tag: take it off
// the desktop too.
void closeOnDesktop(guint32 id) {
  g_dbus_connection_call(bus(), service, servicePath, service, "CloseNotification", g_variant_new("(u)", id), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// The page closed it, or WebKit did on showing a newer one with the same tag: take it off the
// desktop too, also when the desktop has not yet said which id it got (a page may replace or
// close a notification right after showing it).
void onPageClosed(WebKitNotification* note, gpointer) {
  Desktop& d = desktop();
  for (Sending* s : d.sending)
    if (s->shown->note == note) s->closed = true;
  auto it = findNote(note);
  if (it == d.shown.end()) return;
  const guint32 id = it->first;
  d.shown.erase(it);
  closeOnDesktop(id);
}

void onNotified(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Sending> sending(static_cast<Sending*>(data));
  auto& list = desktop().sending;
  list.erase(std::remove(list.begin(), list.end(), sending.get()), list.end());
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply == nullptr) return;  // the desktop refused it or has no notification service
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  if (sending->closed) closeOnDesktop(id);
  else desktop().shown[id] = std::move(sending->shown);
}

gboolean onShowNotification(WebKitWebView* view, WebKitNotification* note, gpointer) {
  GDBusConnection* connection = bus();
  if (connection == nullptr) return TRUE;
  Desktop& d = desktop();
  auto sending = std::make_unique<Sending>();
  sending->shown = std::make_unique<Shown>(note, view);

  g_signal_connect(note, "closed", G_CALLBACK(onPageClosed), nullptr);

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(d.desktopEntry.c_str()));
  const char* title = webkit_notification_get_title(note);
  const char* body = webkit_notification_get_body(note);
  GVariant* params = g_variant_new("(susssasa{sv}i)", d.appName.c_str(), guint32{0}, "", title ? title : "",
                                   body ? body : "", &actions, &hints, -1);
  g_dbus_connection_call(connection, service, servicePath, service, "Notify", params, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onNotified, sending.get());
  d.sending.push_back(sending.release());
  return TRUE;
}

}  // namespace

void showNotificationsOnDesktop(WebKitWebView* view, const HostConfig& config) {
  Desktop& d = desktop();
  d.appName = config.appName;
  d.desktopEntry = config.appIdentifier;
  g_signal_connect(view, "show-notification", G_CALLBACK(onShowNotification), nullptr);
}

}  // namespace kivo
