/*
 * Dispatches "group|command" keys. CommandRouter splits the key at the first '|', finds the group
 * by a linear search on names, and that group runs the handler registered for the rest. Group
 * names must be unique. Handler failures come back as Results, and JSON errors thrown inside a
 * handler become InvalidInput errors that name the command.
 */
#include "kivo/commands.hpp"

namespace kivo {

// Only Json::exception is caught here; any other exception passes through to the caller.
Result<Json> CommandGroup::invoke(std::string_view command, const Json& args, const Caller& caller) const {
  const auto it = handlers_.find(command);
  if (it == handlers_.end())
    return HostError{ErrorKind::UnknownCommand, 0, "command " + std::string(command) + " not found in " + name_};
  try {
    return it->second(args, caller);
  } catch (const Json::exception& e) {
    return HostError{ErrorKind::InvalidInput, 0, name_ + "|" + std::string(command) + ": " + e.what()};
  }
}

// Names come out in handlers_' iteration order.
std::vector<std::string> CommandGroup::commandNames() const {
  std::vector<std::string> out;
  for (const auto& [name, handler] : handlers_) out.push_back(name);
  return out;
}

// A group whose name is already registered is refused, and it is not added.
Status CommandRouter::add(std::unique_ptr<CommandGroup> group) {
  if (find(group->name()) != nullptr)
    return HostError{ErrorKind::InvalidInput, 0, "command group " + group->name() + " is already registered"};
  groups_.push_back(std::move(group));
  return success();
}

// Groups are initialised in registration order.
void CommandRouter::initialiseAll() {
  for (auto& g : groups_) g->initialise();
}

std::vector<std::string> CommandRouter::names() const {
  std::vector<std::string> out;
  for (const auto& g : groups_) out.push_back(g->name());
  return out;
}

const CommandGroup* CommandRouter::find(std::string_view name) const {
  for (const auto& g : groups_) {
    if (g->name() == name) return g.get();
  }
  return nullptr;
}

// Splitting at the first '|' sends "__channel|fetch" to group "__channel" with command "fetch". A
// key "a|b|c" gives command "b|c".
Result<Json> CommandRouter::invoke(std::string_view key, const Json& args, const Caller& caller) const {
  const auto bar = key.find('|');
  if (bar == std::string_view::npos)
    return HostError{ErrorKind::InvalidInput, 0, "malformed command key " + std::string(key)};
  const std::string_view groupName = key.substr(0, bar);
  const CommandGroup* group = find(groupName);
  if (group == nullptr)
    return HostError{ErrorKind::UnknownGroup, 0, "command group " + std::string(groupName) + " not found"};
  return group->invoke(key.substr(bar + 1), args, caller);
}

// Arguments that are not an object, or that lack the field, both give "missing argument".
Result<Json> requireField(const Json& args, std::string_view field) {
  if (!args.is_object() || !args.contains(field))
    return HostError{ErrorKind::InvalidInput, 0, "missing argument " + std::string(field)};
  return args.at(std::string(field));
}

// Builds the message "argument <field> must be <expected>" as InvalidInput.
HostError badArgument(std::string_view field, std::string_view expected) {
  return HostError{ErrorKind::InvalidInput, 0,
                   "argument " + std::string(field) + " must be " + std::string(expected)};
}

}  // namespace kivo
