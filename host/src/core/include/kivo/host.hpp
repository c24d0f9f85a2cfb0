#pragma once
#include <functional>
#include <memory>
#include <string>

#include "kivo/bridge.hpp"
#include "kivo/channel.hpp"
#include "kivo/commands.hpp"
#include "kivo/events.hpp"
#include "kivo/groups.hpp"
#include "kivo/host_config.hpp"
#include "kivo/resources.hpp"
#include "kivo/serve.hpp"
#include "kivo/shell.hpp"

namespace kivo {

class Host;
using SetupHook = std::function<Status(Host&)>;

// The running host: configuration, shell, command groups and the bridge, owned together.
class Host {
 public:
  Host(HostContext context, std::unique_ptr<Shell> shell, std::string invokeKey, SetupHook setup);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const HostContext& context() const { return context_; }
  Shell& shell() { return *shell_; }
  const CommandRouter& router() const { return router_; }
  const Bridge& bridge() const { return bridge_; }
  EventHub& events() { return events_; }

  // Registers the built-in groups in their fixed order, then the channel service.
  Status registerGroups(const std::vector<GroupFactory>& groups);
  AppResponse serveApp(std::string_view url) const { return serveAppRequest(*context_.assets, url); }
  AppResponse handleIpc(const IpcRequest& request) const { return bridge_.handle(request); }
  Status runSetup() { return setup_(*this); }
  // Runs the event loop until the last window is gone; the exit status.
  int run() { return shell_->run(*this); }

 private:
  HostContext context_;
  std::unique_ptr<Shell> shell_;
  ResourceTable resources_;
  EventHub events_;
  ChannelService channel_;
  GroupEnv env_;
  CommandRouter router_;
  Bridge bridge_;
  SetupHook setup_;
};

// Mirrors the start-up steps: defaults, then the set-up hook, then build.
class HostBuilder {
 public:
  HostBuilder();  // makes the per-process invocation key
  HostBuilder& setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }
  HostBuilder& groups(std::vector<GroupFactory> groups) {
    groups_ = std::move(groups);
    return *this;
  }
  // Creates the event loop on this thread, registers and initialises the groups.
  Result<std::unique_ptr<Host>> build(HostContext context);

 private:
  std::string invokeKey_;
  SetupHook setup_;
  std::vector<GroupFactory> groups_;
};

}  // namespace kivo
