/*
 * Connects the host to a system web view for one window. createWebview finds the runtime, reuses
 * or creates the single view environment of the process, then opens a HostedView, which applies
 * the window's settings, claims the app and bridge origins, injects the bridge script and
 * navigates to the app page. As the view's client, HostedView routes requests: the app origin to
 * serveApp, the bridge origin to handleIpc, anything else to a 404. Posted messages become bridge
 * requests answered through postMessage, file drags become host events, and navigationStarting
 * records the page address bridge requests carry.
 */
#include "webview_win.hpp"

#include "kivo/bridge.hpp"
#include "kivo/host.hpp"
#include "kivo/origin.hpp"
#include "known_folders_win.hpp"
#include "webview_runtime_win.hpp"
#include "win_text.hpp"

namespace kivo {
namespace {

// Any origin other than the two claimed gets a plain-text 404 naming the address.
AppResponse notServed(const std::string& url) {
  AppResponse r;
  r.status = 404;
  r.headers = {{"Content-Type", "text/plain"}};
  r.body = "not an origin of this host: " + url;
  return r;
}

// One view and the host behind it. The environment is shared by every view of the process.
class HostedView final : public WinWebview, private win::ViewClient {
 public:
  HostedView(Host& host, std::string label, std::shared_ptr<win::ViewEnvironment> environment)
      : host_(host), label_(std::move(label)), environment_(std::move(environment)) {}

  Status open(HWND window, const WindowSettings& settings) {
    Result<std::unique_ptr<win::SystemView>> view = environment_->createView(window, *this);
    if (!view) return view.error();
    view_ = view.take();
    // Every call in the list runs before the loop starts, so all four steps happen even when an
    // earlier one fails; the loop only returns the first failure in list order and skips
    // navigating.
    for (Status step : {view_->applySettings(viewSettings(settings)), view_->handleOrigin(appOrigin),
                        view_->handleOrigin(ipcOrigin),
                        view_->addScriptAtDocumentCreation(host_.bridge().initScript(label_, label_, '\\'))}) {
      if (!step) return step;
    }
    // A settings url of "index.html" loads appOrigin followed by "/index.html".
    return view_->navigate(std::string(appOrigin) + "/" + settings.url);
  }

  // Resize and script failures are ignored; only toggleDevtools passes its status on.
  void fit(const RECT& clientArea) override { (void)view_->setBounds(clientArea); }
  void evaluateScript(const std::string& script) override { (void)view_->executeScript(script); }
  Status toggleDevtools() override { return view_->openDevtools(); }

 private:
  AppResponse resourceRequested(const win::ViewRequest& request) override {
    const std::string origin = originOf(request.url);
    if (origin == appOrigin) return host_.serveApp(request.url);
    if (origin != ipcOrigin) return notServed(request.url);
    // pageUrl_ is the last address navigationStarting gave, empty before the first navigation.
    IpcRequest ipc{request.url, request.method, request.headers, request.body, label_, label_, pageUrl_};
    return host_.handleIpc(ipc);
  }

  // The bridge's message channel, for pages that cannot send requests to the bridge origin:
  // {"id", "cmd", "key", "args"} in, {"id", "status", "body"} back. The message carries no
  // Origin, so the sending document's address places it.
  void pageMessage(std::string_view source, std::string_view message) override {
    const Json m = Json::parse(message, nullptr, false);
    // A message that is not an object, lacks an id or has a non-string cmd is dropped without any
    // reply.
    if (!m.is_object() || !m.contains("id") || !m.value("cmd", Json()).is_string()) return;
    IpcRequest ipc;
    // The command becomes the path as a page fetch would send it, so "app|version" becomes
    // "/app%7Cversion".
    ipc.url = std::string(ipcOrigin) + "/" + percentEncode(m["cmd"].get<std::string>());
    ipc.method = "POST";
    // Stored under the lower-case name because request header names are lower case; a missing or
    // non-string key leaves the header out.
    if (m.value("key", Json()).is_string()) ipc.headers[lowerKeyHeader()] = m["key"].get<std::string>();
    // Missing args become an empty object.
    ipc.body = m.value("args", Json::object()).dump();
    ipc.windowLabel = label_;
    ipc.webviewLabel = label_;
    ipc.pageUrl = std::string(source);
    const AppResponse answer = host_.handleIpc(ipc);
    (void)view_->postMessage(Json{{"id", m["id"]}, {"status", answer.status}, {"body", answer.body}}.dump());
  }

  void fileDrag(const win::FileDrag& drag) override { reportFileDrag(host_, label_, drag); }
  void navigationStarting(std::string_view url) override { pageUrl_ = std::string(url); }

  static std::string lowerKeyHeader() {
    std::string name(invokeKeyHeader);
    // Lowers ASCII letters only; other bytes are kept as they are.
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name;
  }

  static std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
      // Unreserved characters pass; every other byte, each byte of a multi-byte UTF-8 character
      // included, becomes %XX, so '|' (0x7C) gives "%7C".
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.' || c == '~') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    return out;
  }

  Host& host_;
  std::string label_;
  std::string pageUrl_;
  // Keeps the shared environment alive for as long as this view exists, which is what
  // createWebview's weak pointer relies on.
  std::shared_ptr<win::ViewEnvironment> environment_;
  // Null until open creates the view; fit, evaluateScript and toggleDevtools rely on open having
  // succeeded.
  std::unique_ptr<win::SystemView> view_;
};

}  // namespace

win::ViewEnvironmentOptions viewEnvironmentOptions(const HostContext& context, const WindowSettings& settings,
                                                   const RuntimeSearch& search, const std::wstring& browserFolder) {
  win::ViewEnvironmentOptions options;
  options.browserFolder = browserFolder;
  // A data folder from the search settings wins; otherwise the per-user folder for the app
  // identifier, or none, which leaves the runtime its default.
  options.dataFolder = search.userDataFolder ? std::optional(win::widen(search.userDataFolder->value))
                                             : platform::webviewDataFolder(context.config.appIdentifier);
  // Arguments from the window settings replace the defaults entirely rather than adding to them.
  if (settings.additionalBrowserArgs) {
    options.browserArguments = win::widen(*settings.additionalBrowserArgs);
  } else {
    options.browserArguments = L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
    // Media and Web Audio may start without a user gesture.
    options.browserArguments += L" --autoplay-policy=no-user-gesture-required";
  }
  return options;
}

win::ViewSettings viewSettings(const WindowSettings& settings) {
  win::ViewSettings s;
  s.pageScripts = !settings.javascriptDisabled;
  s.zoomKeys = settings.zoomHotkeysEnabled;
  // Always off; pageMessages keeps its default of on.
  s.browserAcceleratorKeys = false;
  s.devtools = devtoolsEnabled(settings);
  s.autofill = settings.generalAutofillEnabled;
  s.linkPreview = settings.allowLinkPreview;
  // With the window's file-drag setting on, the host takes dropped files and the page never does.
  s.pageTakesDrops = !settings.dragDropEnabled;
  s.userAgent = settings.userAgent;
  return s;
}

Result<std::unique_ptr<WinWebview>> createWebview(Host& host, HWND window, const WindowSettings& settings) {
  // The runtime is searched on every call, even when an environment already exists, so a missing
  // runtime fails each new view.
  const RuntimeSearch search = platform::loaderSettings();
  Result<platform::WebviewRuntime> runtime = platform::findWebviewRuntime(search);
  if (!runtime) return runtime.error();

  // Weak, so the environment lives only while some view holds it; after the last view goes, the
  // next call creates a fresh one with that window's options.
  static std::weak_ptr<win::ViewEnvironment> shared;
  std::shared_ptr<win::ViewEnvironment> environment = shared.lock();
  if (!environment) {
    Result<std::unique_ptr<win::ViewEnvironment>> created =
        win::createViewEnvironment(viewEnvironmentOptions(host.context(), settings, search, runtime.value().folder));
    if (!created) {
      HostError e = created.error();
      // The message becomes "found the WebView2 runtime in <folder> (<source>), but " followed by
      // the environment's own message.
      e.message = "found the WebView2 runtime in " + win::narrow(runtime.value().folder) + " (" +
                  runtime.value().source + "), but " + e.message;
      return e;
    }
    environment = created.take();
    shared = environment;
  }
  auto view = std::make_unique<HostedView>(host, settings.label, std::move(environment));
  Status opened = view->open(window, settings);
  // On failure the HostedView and any view it created are destroyed when this function returns.
  if (!opened) return opened.error();
  return std::unique_ptr<WinWebview>(std::move(view));
}

void reportFileDrag(Host& host, std::string_view windowLabel, const win::FileDrag& drag) {
  const Json position = {{"x", drag.at.x}, {"y", drag.at.y}};
  const char* event = nullptr;
  Json payload;
  switch (drag.phase) {
    case win::DragPhase::Enter:
      event = "kivo://drag-enter";
      payload = {{"paths", drag.paths}, {"position", position}};
      break;
    case win::DragPhase::Over:
      event = "kivo://drag-over";
      payload = {{"position", position}};
      break;
    case win::DragPhase::Drop:
      event = "kivo://drag-drop";
      payload = {{"paths", drag.paths}, {"position", position}};
      break;
    // Leave sends a null payload, and Over carries only the position.
    case win::DragPhase::Leave: event = "kivo://drag-leave"; break;
  }
  // The event is emitted for the window label, with the same label the bridge requests of this
  // view carry.
  host.events().emit(host.shell(), event, payload, windowLabel);
}

}  // namespace kivo
