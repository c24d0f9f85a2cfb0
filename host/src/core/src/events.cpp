/*
 * Keeps page listeners for each event name and delivers events by running a callback script in
 * each listener's webview. listen gives every registration a fresh id from a shared counter, and
 * unlisten uses that id to drop exactly one registration. emit walks one name's listeners in
 * registration order, can filter them by a label, and returns how many scripts it sent. The
 * command groups check names with validEventName before they listen or emit.
 */
#include "kivo/events.hpp"

#include <algorithm>

namespace kivo {

bool EventHub::validEventName(std::string_view name) {
  // Accepts only non-empty ASCII names made of letters, digits and the characters '-', '/', ':'
  // and '_'. For example, "app:back" passes, while "" and "a b" fail.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

std::uint32_t EventHub::listen(std::string event, Listener listener) {
  // Any id the caller set is overwritten. Registering the same handler twice gives two ids and two
  // deliveries.
  listener.id = next_++;
  listeners_[std::move(event)].push_back(listener);
  return listener.id;
}

bool EventHub::unlisten(std::string_view event, std::uint32_t id) {
  const auto it = listeners_.find(event);
  if (it == listeners_.end()) return false;
  auto& list = it->second;
  const auto before = list.size();
  // Erase-remove drops every entry with this id. The vector stays in the map even when it becomes
  // empty, and count then reports 0 for it.
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Listener& l) { return l.id == id; }), list.end());
  return list.size() != before;
}

std::size_t EventHub::emit(ShellServices& shell, std::string_view event, const Json& payload,
                           std::optional<std::string_view> target) const {
  const auto it = listeners_.find(event);
  if (it == listeners_.end()) return 0;
  std::size_t delivered = 0;
  for (const Listener& l : it->second) {
    // With a target, a listener receives the event if either its own webview label or its stored
    // target label equals the target.
    if (target && l.webviewLabel != *target && l.targetLabel != *target) continue;
    const Json message = {{"event", event}, {"id", l.id}, {"payload", payload}};
    // The script calls runCallback only if the page's internals object exists. The count therefore
    // includes scripts sent to pages that ignore them.
    shell.evaluateScript(l.webviewLabel, "window.__KIVO_INTERNALS__&&window.__KIVO_INTERNALS__.runCallback(" +
                                             std::to_string(l.handler) + "," + message.dump() + ")");
    ++delivered;
  }
  return delivered;
}

std::size_t EventHub::count(std::string_view event) const {
  const auto it = listeners_.find(event);
  return it == listeners_.end() ? 0 : it->second.size();
}

}  // namespace kivo
