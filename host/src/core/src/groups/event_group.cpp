/*
 * Registers the "event" command group, which lets pages listen, unlisten, emit and emit to a label
 * through the shared EventHub. Each command first validates the name with eventName. targetLabel
 * reduces a target to one label, and an empty label means no filtering. Delivery goes through
 * env.shell, so each callback runs as a script in the listener's own webview.
 */
#include "kivo/groups.hpp"

namespace kivo {
namespace {

Result<std::string> eventName(const Json& args) {
  Result<Json> v = requireField(args, "event");
  if (!v) return v.error();
  // A missing field returns requireField's error. A non-string or a name with other characters
  // gets badArgument.
  if (!v.value().is_string() || !EventHub::validEventName(v.value().get<std::string>()))
    return badArgument("event", "made of letters, digits, '-', '/', ':' and '_'");
  return v.value().get<std::string>();
}

// A target is a label or {kind, label}; "Any" (or no label) means every listener.
std::string targetLabel(const Json& target) {
  if (target.is_string()) return target.get<std::string>();
  // For example, {"kind":"WebviewWindow","label":"main"} gives "main", while
  // {"kind":"Any","label":"x"}, null and numbers all give "".
  if (target.is_object() && target.value("kind", std::string("Any")) != "Any")
    return target.value("label", std::string());
  return {};
}

class EventGroup final : public CommandGroup {
 public:
  explicit EventGroup(GroupEnv& env) : CommandGroup("event") {
    on("listen", [&env](const Json& a, const Caller& caller) -> Result<Json> {
      Result<std::string> event = eventName(a);
      if (!event) return event.error();
      if (!a.contains("handler") || !a["handler"].is_number_unsigned())
        return badArgument("handler", "a callback id");
      // The stored target label lets emit_to reach this listener through the label as well as
      // through the caller's own webview.
      EventHub::Listener l{0, caller.webviewLabel, targetLabel(a.value("target", Json())),
                           a["handler"].get<std::uint64_t>()};
      return Json(env.events.listen(event.value(), l));
    });
    on("unlisten", [&env](const Json& a, const Caller&) -> Result<Json> {
      Result<std::string> event = eventName(a);
      if (!event) return event.error();
      // The hub's result is ignored, so unlistening an unknown id still returns null.
      env.events.unlisten(event.value(), a.value("eventId", 0u));
      return Json(nullptr);
    });
    on("emit", [&env](const Json& a, const Caller&) -> Result<Json> {
      Result<std::string> event = eventName(a);
      if (!event) return event.error();
      // With no target, every listener of the name receives it. A missing payload is sent as null.
      env.events.emit(env.shell, event.value(), a.value("payload", Json()));
      return Json(nullptr);
    });
    on("emit_to", [&env](const Json& a, const Caller&) -> Result<Json> {
      Result<std::string> event = eventName(a);
      if (!event) return event.error();
      const std::string label = targetLabel(a.value("target", Json()));
      env.events.emit(env.shell, event.value(), a.value("payload", Json()),
                      label.empty() ? std::nullopt : std::optional<std::string_view>(label));
      return Json(nullptr);
    });
  }
};

}  // namespace

std::unique_ptr<CommandGroup> makeEventGroup(GroupEnv& env) { return std::make_unique<EventGroup>(env); }

}  // namespace kivo
