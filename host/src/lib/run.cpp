// Start-up: the configuration is built on a thread of its own with an 8 MiB stack, then the
// host is built and its event loop runs on this, the first thread.
#include <cstdlib>
#include <iostream>
#include <optional>

#include "kivo/host.hpp"
#include "kivo/platform.hpp"
#include "kivo/startup.hpp"

// Test builds only: a stack the system cannot give, a set-up step that fails, or a report of
// the stack the context thread got.
#ifndef KIVO_TEST_CONTEXT_STACK_BYTES
#define KIVO_TEST_CONTEXT_STACK_BYTES kivo::contextStackBytes
#endif

namespace kivo {

void run() {
  platform::shareAllocatorPool();
  HostBuilder builder;
#ifdef KIVO_TEST_SETUP_FAILS
  builder.setup([](Host&) -> Status { return HostError{ErrorKind::Platform, 0, "forced by the test build"}; });
#else
  builder.setup([](Host&) -> Status { return success(); });
#endif
  const AssetBundle& bundle = embeddedAssetBundle();

  std::optional<Result<HostContext>> context;
  Status joined = platform::runOnThreadWithStack(KIVO_TEST_CONTEXT_STACK_BYTES, [&] {
#ifdef KIVO_TEST_REPORT_STACK
    std::cerr << "context thread stack reservation: " << platform::currentStackReservation() << std::endl;
#endif
    context.emplace(createHostContext(bundle));
  });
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
