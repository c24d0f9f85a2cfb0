#include "webview_win.hpp"

#include "known_folders_win.hpp"
#include "kivo/host.hpp"
#include "webview_runtime_win.hpp"
#include "win_text.hpp"

namespace kivo {

WebviewEnvironment webviewEnvironment(const HostContext& context, const std::wstring& browserFolder) {
  WebviewEnvironment env;
  env.browserFolder = browserFolder;
  env.dataFolder = platform::webviewDataFolder(context.config.appIdentifier);
  env.arguments = L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
  // Media and Web Audio may start without a user gesture.
  env.arguments += L" --autoplay-policy=no-user-gesture-required";
  return env;
}

Result<std::unique_ptr<WinWebview>> createWebview(Host& host, HWND, const WindowSettings&) {
  Result<platform::WebviewRuntime> runtime = platform::findWebviewRuntime();
  if (!runtime) return runtime.error();
  const WebviewEnvironment env = webviewEnvironment(host.context(), runtime.value().folder);

  // The runtime is embedded through the vendor's loader library, shipped beside the program.
  HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
  if (loader == nullptr) {
    return HostError{ErrorKind::Platform, static_cast<int>(GetLastError()),
                     "found the WebView2 runtime in " + win::narrow(env.browserFolder) + " (" + runtime.value().source +
                         "), but WebView2Loader.dll could not be loaded"};
  }
  FreeLibrary(loader);
  return HostError{ErrorKind::Platform, 0,
                   "found the WebView2 runtime in " + win::narrow(env.browserFolder) + " (" + runtime.value().source +
                       "), but this build cannot embed it: it was made without the web-view interfaces"};
}

}  // namespace kivo
