#pragma once
// Finding an installed web-view runtime the way the vendor's loader documents it, without the
// loader: the browser-folder override (variable or policy), else the update registrations of
// the release channels the settings allow, in the order they ask for.
#include <string>

#include "kivo/error.hpp"
#include "kivo/runtime_search.hpp"

namespace kivo::platform {

struct WebviewRuntime {
  std::wstring folder;  // holds msedgewebview2.exe
  std::string version;  // empty for an override folder
  std::string source;   // where it was found, for reports
};

// The loader's six settings, each from its environment variable or else its policy value.
RuntimeSearch loaderSettings();

// NotFound when no usable runtime is installed (the caller shows the missing-runtime dialog).
Result<WebviewRuntime> findWebviewRuntime(const RuntimeSearch& search);

}  // namespace kivo::platform
