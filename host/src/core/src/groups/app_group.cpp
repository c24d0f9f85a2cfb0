/*
 * Registers the "app" command group, which answers fixed facts about the running application from
 * the host context and routes application-level listeners through the shared event hub. The
 * lambdas capture the context and environment by reference, so GroupEnv must outlive this group.
 */
#include "kivo/groups.hpp"

namespace kivo {
namespace {

class AppGroup final : public CommandGroup {
 public:
  explicit AppGroup(GroupEnv& env) : CommandGroup("app") {
    const HostContext& ctx = env.context;
    on("name", [&ctx](const Json&, const Caller&) -> Result<Json> { return Json(ctx.package.name); });
    on("version", [&ctx](const Json&, const Caller&) -> Result<Json> { return Json(ctx.package.version.text()); });
    on("identifier", [&ctx](const Json&, const Caller&) -> Result<Json> { return Json(ctx.config.appIdentifier); });
    // Not installed from a package this host knows about.
    on("bundle_type", [](const Json&, const Caller&) -> Result<Json> { return Json(nullptr); });
    on("supports_multiple_windows", [](const Json&, const Caller&) -> Result<Json> { return Json(true); });
    on("shell_version", [](const Json&, const Caller&) -> Result<Json> { return Json(std::string(shellVersion)); });
    // Application-level events (such as a back button) go through the event hub under "app:".
    on("register_listener", [&env](const Json& a, const Caller& caller) -> Result<Json> {
      const std::string event = a.value("event", std::string());
      if (!EventHub::validEventName(event)) return badArgument("event", "an event name");
      // The handler must be an unsigned JSON number. Negative numbers, strings and missing values
      // are rejected.
      if (!a.contains("handler") || !a["handler"].is_number_unsigned()) return badArgument("handler", "a callback id");
      // The listener starts with id 0, which listen replaces, plus the caller's webview, no target
      // label, and the handler. The hub key is "app:" plus the name, so emitting "app:back"
      // reaches a listener registered here for "back".
      return Json(env.events.listen("app:" + event, {0, caller.webviewLabel, {}, a["handler"].get<std::uint64_t>()}));
    });
    on("remove_listener", [&env](const Json& a, const Caller&) -> Result<Json> {
      const std::string event = a.value("event", std::string());
      // The name is not validated here, and a missing id reads as 0. An unknown event and an
      // unknown id both produce NotFound.
      if (!env.events.unlisten("app:" + event, a.value("id", 0u)))
        return HostError{ErrorKind::NotFound, 0, "no listener " + std::to_string(a.value("id", 0u)) + " for " + event};
      return Json(nullptr);
    });
  }
};

}  // namespace

std::unique_ptr<CommandGroup> makeAppGroup(GroupEnv& env) { return std::make_unique<AppGroup>(env); }

}  // namespace kivo
