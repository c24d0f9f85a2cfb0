#pragma once
// The built-in command groups, registered in the order `builtInGroups` gives.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "kivo/commands.hpp"
#include "kivo/events.hpp"
#include "kivo/host_config.hpp"
#include "kivo/resources.hpp"
#include "kivo/shell.hpp"

namespace kivo {

// The shell's own version, reported by app|shell_version.
inline constexpr std::string_view shellVersion = "0.1.0";

struct GroupEnv {
  const HostContext& context;
  ShellServices& shell;
  ResourceTable& resources;
  EventHub& events;
};

using GroupFactory = std::function<std::unique_ptr<CommandGroup>(GroupEnv&)>;

std::unique_ptr<CommandGroup> makePathGroup(GroupEnv& env);
std::unique_ptr<CommandGroup> makeEventGroup(GroupEnv& env);
std::unique_ptr<CommandGroup> makeWindowGroup(GroupEnv& env);
std::unique_ptr<CommandGroup> makeWebviewGroup(GroupEnv& env);
std::unique_ptr<CommandGroup> makeAppGroup(GroupEnv& env);
std::unique_ptr<CommandGroup> makeResourcesGroup(GroupEnv& env);
std::unique_ptr<CommandGroup> makeImageGroup(GroupEnv& env);
std::unique_ptr<CommandGroup> makeMenuGroup(GroupEnv& env);

// path, event, window, webview, app, resources, image, menu. There is no tray group.
const std::vector<GroupFactory>& builtInGroups();

// Helpers the groups share for arguments naming a resource.
Result<std::uint32_t> ridArgument(const Json& args, std::string_view field = "rid");

}  // namespace kivo
