/*
 * Assembles a Host from its context, platform shell and invocation key, and registers its command
 * groups. HostBuilder holds the defaults: a fresh key, a set-up step that does nothing and the
 * built-in groups. build creates the shell, then the host, then registers the groups, stopping at
 * the first error.
 */
#include "kivo/host.hpp"

#include "kivo/z85.hpp"

namespace kivo {

// env_ and bridge_ read context_ and shell_ after those were moved in, which relies on those
// members being declared earlier in the class.
Host::Host(HostContext context, std::unique_ptr<Shell> shell, std::string invokeKey, SetupHook setup)
    : context_(std::move(context)),
      shell_(std::move(shell)),
      env_{context_, *shell_, resources_, events_},
      bridge_(std::move(invokeKey), context_.access, router_, channel_),
      setup_(std::move(setup)) {}

Status Host::registerGroups(const std::vector<GroupFactory>& groups) {
  for (const GroupFactory& make : groups) {
    Status added = router_.add(make(env_));
    if (!added) return added.error();
  }
  Status channel = router_.add(channel_.makeGroup());
  if (!channel) return channel.error();
  router_.initialiseAll();
  return success();
}

// makeInvokeKey throws when no random bytes are available, so constructing a builder can throw.
HostBuilder::HostBuilder()
    : invokeKey_(makeInvokeKey()),
      setup_([](Host&) -> Status { return success(); }),
      groups_(builtInGroups()) {}

Result<std::unique_ptr<Host>> HostBuilder::build(HostContext context) {
  Result<std::unique_ptr<Shell>> shell = platform::createShell(context);
  if (!shell) return shell.error();
  auto host = std::make_unique<Host>(std::move(context), shell.take(), invokeKey_, setup_);
  Status registered = host->registerGroups(groups_);
  if (!registered) return registered.error();
  return host;
}

}  // namespace kivo
