// Prints what web-view runtime discovery finds: "found <folder>|<version>|<source>" or
// "none <why>", then "data <folder>|<source>" when the data folder is overridden.
#include <cstdio>

#include "webview_runtime_win.hpp"
#include "win_text.hpp"

int main() {
  const kivo::RuntimeSearch search = kivo::platform::loaderSettings();
  const auto runtime = kivo::platform::findWebviewRuntime(search);
  if (runtime) {
    std::printf("found %s|%s|%s\n", kivo::win::narrow(runtime.value().folder).c_str(), runtime.value().version.c_str(),
                runtime.value().source.c_str());
  } else {
    std::printf("none %s\n", runtime.error().message.c_str());
  }
  if (search.userDataFolder)
    std::printf("data %s|%s\n", search.userDataFolder->value.c_str(), search.userDataFolder->source.c_str());
  return 0;
}
