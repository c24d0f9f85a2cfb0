// The release build's view environment. The adapter to the installed runtime needs the vendor's
// SDK and loader, which cannot be had where this is built, so it is not part of the build: once
// a runtime is found, creating the environment fails and start-up ends with the set-up failure.
#include "system_view_win.hpp"

namespace kivo::win {

Result<std::unique_ptr<ViewEnvironment>> createViewEnvironment(const ViewEnvironmentOptions&) {
  return HostError{ErrorKind::Platform, 0, "this build cannot embed it: it was made without the web-view adapter"};
}

}  // namespace kivo::win
