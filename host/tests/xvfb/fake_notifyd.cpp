// Test helper: a desktop notification service on the session bus that records what it is
// asked. Prints "ready" once it owns the name, then one JSON line per call; with --click it
// presses each notification's default action shortly after showing it.
//   fake_notifyd [--click]
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Introspection data: Notify takes app name, replaced id, icon, summary, body, actions, hints and
// timeout, and returns an id; the two signals are what a client listens for.
constexpr const char* xml = R"(<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
<arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
<arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/></method>
<method name="CloseNotification"><arg direction="in" type="u"/></method>
<method name="GetCapabilities"><arg direction="out" type="as"/></method>
<method name="GetServerInformation"><arg direction="out" type="s"/><arg direction="out" type="s"/>
<arg direction="out" type="s"/><arg direction="out" type="s"/></method>
<signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>)";

// Set once from the command line before the loop starts.
bool click = false;
// The last id handed out; it is pre-incremented, so fresh ids start at 1.
guint32 lastId = 0;
// Global so that the timer callback press can emit on the same connection.
GDBusConnection* connection = nullptr;

std::string json(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

// Flushes after every line so a parent reading the pipe sees each record, "ready" included, at
// once.
void line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// Timer callback: emits ActionInvoked with the "default" key for the id carried in the pointer,
// then returns G_SOURCE_REMOVE so it fires only once.
gboolean press(gpointer data) {
  const auto id = GPOINTER_TO_UINT(data);
  g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                "ActionInvoked", g_variant_new("(us)", id, "default"), nullptr);
  return G_SOURCE_REMOVE;
}

void call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
          GDBusMethodInvocation* invocation, gpointer) {
  if (std::strcmp(method, "Notify") == 0) {
    const char *app, *icon, *summary, *body;
    guint32 replaces;
    gint32 timeout;
    GVariantIter* actions;
    GVariant* hints;
    // The & forms borrow strings from params and stay valid only while params lives; the action
    // iterator and the hints variant are owned and are freed below.
    g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
    // A nonzero replaces id is echoed back as the id; otherwise the counter advances, so the first
    // fresh call gets 1.
    const guint32 id = replaces ? replaces : ++lastId;
    std::string text = "{\"method\":\"Notify\",\"id\":" + std::to_string(id) + ",\"app\":" + json(app) +
                       ",\"replaces\":" + std::to_string(replaces) + ",\"icon\":" + json(icon) +
                       ",\"summary\":" + json(summary) + ",\"body\":" + json(body) + ",\"actions\":[";
    const char* action;
    bool first = true;
    while (g_variant_iter_next(actions, "&s", &action)) {
      text += (first ? "" : ",") + json(action);
      first = false;
    }
    text += "],\"hints\":{";
    GVariantIter it;
    g_variant_iter_init(&it, hints);
    const char* key;
    GVariant* value;
    first = true;
    while (g_variant_iter_next(&it, "{&sv}", &key, &value)) {
      // Hint values of any type are printed as GVariant text and then quoted, so a value of 5
      // appears as the string "5".
      gchar* printed = g_variant_print(value, FALSE);
      text += (first ? "" : ",") + json(key) + ":" + json(printed);
      g_free(printed);
      g_variant_unref(value);
      first = false;
    }
    text += "},\"timeout\":" + std::to_string(timeout) + "}";
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    line(text);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    // The reply goes out first, so the client holds the id before the ActionInvoked signal arrives
    // 300 ms later.
    if (click) g_timeout_add(300, press, GUINT_TO_POINTER(id));
  } else if (std::strcmp(method, "CloseNotification") == 0) {
    guint32 id;
    g_variant_get(params, "(u)", &id);
    line("{\"method\":\"CloseNotification\",\"id\":" + std::to_string(id) + "}");
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (std::strcmp(method, "GetCapabilities") == 0) {
    // Advertises action and body support; the nullptr ends the string array that ^as reads.
    const char* caps[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else {
    // The only other declared method is GetServerInformation, answered with name, vendor, version
    // and spec version.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "kivo-tests", "1", "1.2"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  click = argc > 1 && std::strcmp(argv[1], "--click") == 0;
  GError* error = nullptr;
  connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection) {
    std::fprintf(stderr, "fake_notifyd: no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
  // Only method calls are handled; no properties are exposed.
  static const GDBusInterfaceVTable vtable = {call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  GVariant* owned = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  guint32 result = 0;
  if (owned) g_variant_get(owned, "(u)", &result);
  // A reply of 1 means this process is now the primary owner. Any other reply, or a failed call
  // that leaves result at 0, ends the helper with status 1.
  if (result != 1) {
    std::fprintf(stderr, "fake_notifyd: cannot own org.freedesktop.Notifications\n");
    return 1;
  }
  // Printed only after the name is owned, so a waiting test can send notifications right away.
  line("ready");
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
