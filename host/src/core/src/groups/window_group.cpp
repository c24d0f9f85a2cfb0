/*
 * Builds the "window" command group: reads of window state, monitor and cursor queries, and
 * maximise toggling, all forwarded to the shell. The kReaders table yields one command per row.
 * Each of those looks up the window's current state by label and picks one field from it, so
 * adding a read-only command is one more row. Commands that take a window use labelOf, which
 * defaults to the calling window. Handlers keep a reference to the shell from the GroupEnv, which
 * must outlive the group.
 */
#include <utility>

#include "json_shapes.hpp"
#include "kivo/groups.hpp"

namespace kivo {
namespace {

using StateReader = Json (*)(const WindowState&);

// Every command that reads one value of a window's state.
const std::pair<const char*, StateReader> kReaders[] = {
    {"inner_position", [](const WindowState& s) { return toJson(s.innerPosition); }},
    {"outer_position", [](const WindowState& s) { return toJson(s.outerPosition); }},
    {"inner_size", [](const WindowState& s) { return toJson(s.innerSize); }},
    {"outer_size", [](const WindowState& s) { return toJson(s.outerSize); }},
    {"scale_factor", [](const WindowState& s) { return Json(s.scaleFactor); }},
    {"title", [](const WindowState& s) { return Json(s.title); }},
    {"theme", [](const WindowState& s) { return Json(s.theme); }},
    {"is_always_on_top", [](const WindowState& s) { return Json(s.alwaysOnTop); }},
    {"is_closable", [](const WindowState& s) { return Json(s.closable); }},
    {"is_decorated", [](const WindowState& s) { return Json(s.decorated); }},
    {"is_enabled", [](const WindowState& s) { return Json(s.enabled); }},
    {"is_focused", [](const WindowState& s) { return Json(s.focused); }},
    {"is_fullscreen", [](const WindowState& s) { return Json(s.fullscreen); }},
    {"is_maximizable", [](const WindowState& s) { return Json(s.maximizable); }},
    {"is_maximized", [](const WindowState& s) { return Json(s.maximized); }},
    {"is_minimizable", [](const WindowState& s) { return Json(s.minimizable); }},
    {"is_minimized", [](const WindowState& s) { return Json(s.minimized); }},
    {"is_resizable", [](const WindowState& s) { return Json(s.resizable); }},
    {"is_visible", [](const WindowState& s) { return Json(s.visible); }},
};

// Only a string "label" inside an object argument counts; anything else, such as a numeric label,
// falls back to the caller's window.
std::string labelOf(const Json& args, const Caller& caller) {
  return args.is_object() && args.contains("label") && args["label"].is_string() ? args["label"].get<std::string>()
                                                                                 : caller.windowLabel;
}

class WindowGroup final : public CommandGroup {
 public:
  explicit WindowGroup(GroupEnv& env) : CommandGroup("window") {
    ShellServices& shell = env.shell;
    for (const auto& [name, read] : kReaders) {
      // The reader is copied in by an init-capture, so each handler keeps its own function pointer
      // rather than referring to the loop's binding.
      on(name, [&shell, read = read](const Json& a, const Caller& caller) -> Result<Json> {
        const std::string label = labelOf(a, caller);
        const auto state = shell.windowState(label);
        if (!state) return HostError{ErrorKind::NotFound, 0, "window not found: " + label};
        return read(*state);
      });
    }
    on("current_monitor", [&shell](const Json& a, const Caller& c) -> Result<Json> {
      // There is no not-found check here: whatever the shell reports for the label is turned into
      // JSON as it is.
      return toJson(shell.currentMonitor(labelOf(a, c)));
    });
    on("primary_monitor", [&shell](const Json&, const Caller&) -> Result<Json> { return toJson(shell.primaryMonitor()); });
    on("available_monitors", [&shell](const Json&, const Caller&) -> Result<Json> {
      Json out = Json::array();
      for (const Monitor& m : shell.monitors()) out.push_back(toJson(m));
      return out;
    });
    on("monitor_from_point", [&shell](const Json& a, const Caller&) -> Result<Json> {
      // Missing coordinates default to 0. The test is half-open, so for a monitor at (0,0) sized
      // 1920×1080 the point (1920, 500) lies outside it. The first monitor in the shell's order
      // that contains the point wins, and none gives null.
      const double x = a.value("x", 0.0), y = a.value("y", 0.0);
      for (const Monitor& m : shell.monitors()) {
        if (x >= m.position.x && y >= m.position.y && x < m.position.x + m.size.width &&
            y < m.position.y + m.size.height)
          return toJson(m);
      }
      return Json(nullptr);
    });
    on("cursor_position", [&shell](const Json&, const Caller&) -> Result<Json> {
      const auto p = shell.cursorPosition();
      if (!p) return HostError{ErrorKind::Platform, 0, "the cursor position is not available"};
      return toJson(*p);
    });
    on("get_all_windows", [&shell](const Json&, const Caller&) -> Result<Json> { return Json(shell.windowLabels()); });
    // Identifiers only other systems have.
    on("activity_name", [](const Json&, const Caller&) -> Result<Json> { return Json(nullptr); });
    on("scene_identifier", [](const Json&, const Caller&) -> Result<Json> { return Json(nullptr); });
    // Errors from the shell are passed back unchanged; success answers null.
    on("toggle_maximize", [&shell](const Json& a, const Caller& c) -> Result<Json> {
      Status r = shell.toggleMaximize(labelOf(a, c));
      if (!r) return r.error();
      return Json(nullptr);
    });
  }
};

}  // namespace

std::unique_ptr<CommandGroup> makeWindowGroup(GroupEnv& env) { return std::make_unique<WindowGroup>(env); }

}  // namespace kivo
