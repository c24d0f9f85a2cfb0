// Start-up: the configuration is built on a thread of its own with an 8 MiB stack, then the
// host is built and its event loop runs on this, the first thread.
#include <cstdlib>
#include <iostream>
#include <optional>

#include "kivo/host.hpp"
#include "kivo/platform.hpp"
#include "kivo/startup.hpp"

// Test builds only: a stack the system cannot give, or a set-up step that fails.
#ifndef KIVO_TEST_CONTEXT_STACK_BYTES
#define KIVO_TEST_CONTEXT_STACK_BYTES kivo::contextStackBytes
#endif

namespace kivo {

void run() {
  HostBuilder builder;
#ifdef KIVO_TEST_SETUP_FAILS
  builder.setup([](Host&) -> Result<bool> { return HostError{ErrorKind::Platform, 0, "forced by the test build"}; });
#else
  builder.setup([](Host&) -> Result<bool> { return true; });
#endif
  const AssetBundle& bundle = embeddedAssetBundle();

  std::optional<Result<HostContext>> context;
  Result<bool> joined = platform::runOnThreadWithStack(KIVO_TEST_CONTEXT_STACK_BYTES,
                                                       [&] { context.emplace(createHostContext(bundle)); });
  if (!joined) fatalFailure(std::string(threadFailureText) + ": " + joined.error().message);
  if (!context || !context->ok()) {
    if (context) std::cerr << "kivo: " << context->error().message << "\n";
    fatalFailure(contextFailureText);
  }

  Result<std::unique_ptr<Host>> host = builder.build(context->take());
  if (!host) fatalFailure(std::string(buildFailureText) + ": " + host.error().message);
  const int status = host.value()->run();
  host.value().reset();
  std::exit(status);
}

}  // namespace kivo
