/*
 * Exposes web view queries and the developer-tools toggle as the "webview" command group. Every
 * command except the listing goes through findWebview. It picks the web view named by the "label"
 * argument, or else the caller's own one, and the command answers NotFound when no web view has
 * that label. The handlers keep references to the shell and host context taken from the GroupEnv,
 * so those must outlive the group.
 */
#include "json_shapes.hpp"
#include "kivo/groups.hpp"

namespace kivo {
namespace {

// Returns a copy of the first matching entry; a non-object argument always falls back to the
// caller's label.
std::optional<WebviewInfo> findWebview(const ShellServices& shell, const Json& args, const Caller& caller) {
  const std::string label = args.is_object() ? args.value("label", caller.webviewLabel) : caller.webviewLabel;
  for (WebviewInfo& w : shell.webviews()) {
    if (w.label == label) return w;
  }
  return std::nullopt;
}

class WebviewGroup final : public CommandGroup {
 public:
  explicit WebviewGroup(GroupEnv& env) : CommandGroup("webview") {
    ShellServices& shell = env.shell;
    const HostContext& context = env.context;
    on("get_all_webviews", [&shell](const Json&, const Caller&) -> Result<Json> {
      Json out = Json::array();
      for (const WebviewInfo& w : shell.webviews()) out.push_back({{"label", w.label}, {"windowLabel", w.windowLabel}});
      return out;
    });
    on("webview_position", [&shell](const Json& a, const Caller& c) -> Result<Json> {
      const auto w = findWebview(shell, a, c);
      if (!w) return HostError{ErrorKind::NotFound, 0, "web view not found"};
      return toJson(w->position);
    });
    on("webview_size", [&shell](const Json& a, const Caller& c) -> Result<Json> {
      const auto w = findWebview(shell, a, c);
      if (!w) return HostError{ErrorKind::NotFound, 0, "web view not found"};
      return toJson(w->size);
    });
    on("toggle_devtools", [&shell, &context](const Json& a, const Caller& c) -> Result<Json> {
      const auto w = findWebview(shell, a, c);
      if (!w) return HostError{ErrorKind::NotFound, 0, "web view not found"};
      // Developer tools are refused both when the window has no entry in the configured window
      // list and when its settings turn them off; devtoolsEnabled supplies the default that
      // depends on the build.
      const WindowSettings* settings = context.window(w->windowLabel);
      if (settings == nullptr || !devtoolsEnabled(*settings))
        return HostError{ErrorKind::Refused, 0, "developer tools are off in this build"};
      Status r = shell.toggleDevtools(w->label);
      if (!r) return r.error();
      return Json(nullptr);
    });
  }
};

}  // namespace

std::unique_ptr<CommandGroup> makeWebviewGroup(GroupEnv& env) { return std::make_unique<WebviewGroup>(env); }

}  // namespace kivo
