#pragma once
// Finding an installed web-view runtime the way the vendor's loader documents it, without the
// loader: the browser-folder override (variable or policy), then the runtime's and the preview
// channels' update registrations, in the order the channel preference gives.
#include <string>

#include "kivo/error.hpp"

namespace kivo::platform {

struct WebviewRuntime {
  std::wstring folder;  // holds msedgewebview2.exe
  std::string version;  // empty for an override folder
  std::string source;   // where it was found, for reports
};

// NotFound when no usable runtime is installed (the caller shows the missing-runtime dialog).
Result<WebviewRuntime> findWebviewRuntime();

}  // namespace kivo::platform
