/*
 * Builds the default access list and checks callers against it. Every command in
 * defaultGrantedCommands gets one entry under its "group|command" key, and that entry's only
 * pattern is the given window glob. checkAccess finds the entries for a key and allows the call
 * when one of them admits the caller's origin and also matches its window or webview label.
 * Anything else is refused with a message that names the key, the window and the origin.
 */
#include "kivo/access_list.hpp"

#include "kivo/origin.hpp"

namespace kivo {

// Joins group and command with '|': ("window", "title") gives "window|title".
// CommandRouter::invoke splits keys at the first '|' in the same way.
std::string commandKey(std::string_view group, std::string_view command) {
  std::string key(group);
  key += '|';
  key += command;
  return key;
}

// Function-local static: the table is built on the first call and the same vector is returned
// after that.
const std::vector<GroupCommands>& defaultGrantedCommands() {
  static const std::vector<GroupCommands> kGranted = {
      {"app",
       {"name", "version", "identifier", "bundle_type", "supports_multiple_windows", "shell_version",
        "register_listener", "remove_listener"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu",
       {"new", "create_default", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
        "set_as_app_menu", "set_as_window_menu", "set_as_help_menu", "set_as_windows_menu", "text", "set_text",
        "is_enabled", "set_enabled", "set_accelerator", "is_checked", "set_checked", "set_icon"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"webview", {"get_all_webviews", "webview_position", "webview_size", "toggle_devtools"}},
      {"window",
       {"inner_position", "outer_position", "inner_size", "outer_size", "current_monitor", "primary_monitor",
        "available_monitors", "monitor_from_point", "cursor_position", "scale_factor", "title", "theme",
        "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
        "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
        "get_all_windows", "activity_name", "scene_identifier", "toggle_maximize"}},
  };
  return kGranted;
}

Result<AccessList> buildAccessList(std::string_view windowPattern) {
  AccessList list;
  for (const GroupCommands& g : defaultGrantedCommands()) {
    for (std::string_view command : g.commands) {
      // The pattern is compiled again for every command, and each entry gets its own Glob. The
      // first compile failure ends the whole build with that error.
      Result<Glob> window = Glob::compile(windowPattern);
      if (!window) return window.error();
      AccessEntry entry;
      entry.windowPatterns.push_back(window.take());
      // operator[] creates the key's vector on first use, so a command listed twice would get two
      // entries.
      list[commandKey(g.group, command)].push_back(std::move(entry));
    }
  }
  return list;
}

namespace {

bool callerContextAllows(const CallerContext& context, std::string_view origin) {
  // Local callers must come from exactly appOrigin. Remote callers must match one of the context's
  // URL globs, and an empty glob list admits no one.
  if (context.kind == CallerContext::Kind::Local) return origin == appOrigin;
  for (const Glob& url : context.remoteUrls) {
    if (url.matches(origin)) return true;
  }
  return false;
}

// A match on either label kind is enough. An entry with no patterns of either kind matches no
// caller.
bool labelsMatch(const AccessEntry& entry, const Caller& caller) {
  for (const Glob& g : entry.windowPatterns) {
    if (g.matches(caller.windowLabel)) return true;
  }
  for (const Glob& g : entry.webviewPatterns) {
    if (g.matches(caller.webviewLabel)) return true;
  }
  return false;
}

}  // namespace

// An unknown key and a key with no matching entry both give the same Refused error.
Status checkAccess(const AccessList& list, std::string_view key, const Caller& caller) {
  const auto it = list.find(key);
  if (it != list.end()) {
    for (const AccessEntry& entry : it->second) {
      if (callerContextAllows(entry.callerContext, caller.origin) && labelsMatch(entry, caller)) return success();
    }
  }
  return HostError{ErrorKind::Refused, 0,
                   std::string(key) + " not allowed for window \"" + caller.windowLabel + "\" on " + caller.origin};
}

}  // namespace kivo
