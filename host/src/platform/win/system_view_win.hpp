#pragma once
// What the host needs of the system web view, in its own terms. The shell is written against
// this alone. An implementation either adapts the installed runtime (no such adapter is built
// here) or stands in for it in tests; the build links exactly one `createViewEnvironment`.
// Every call and every callback happens on the window's thread.
#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/error.hpp"
#include "kivo/serve.hpp"

namespace kivo::win {

// What the runtime is started with; one environment serves every view of the process.
struct ViewEnvironmentOptions {
  std::wstring browserFolder;              // the runtime discovery found
  std::optional<std::wstring> dataFolder;  // none: the runtime's own default
  std::wstring browserArguments;
};

struct ViewSettings {
  bool pageScripts = true;
  bool pageMessages = true;             // the page may post messages to the host
  bool zoomKeys = false;                // keyboard and wheel zoom
  bool browserAcceleratorKeys = false;  // the browser's own shortcuts (print, find, reload, ...)
  bool devtools = false;
  bool autofill = true;
  bool linkPreview = true;
  bool pageTakesDrops = false;  // false: files dragged over the view go to `fileDrag`, never to the page
  std::optional<std::string> userAgent;
};

struct ViewRequest {
  std::string url;
  std::string method;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Files dragged over a window: entering it, moving over it, released on it, or leaving it.
enum class DragPhase { Enter, Over, Drop, Leave };
struct FileDrag {
  DragPhase phase = DragPhase::Drop;
  std::vector<std::string> paths;  // UTF-8; on Enter and Drop
  POINT at{0, 0};                  // client coordinates; none on Leave
};

// What a view reports to the host.
class ViewClient {
 public:
  virtual ~ViewClient() = default;
  // A request whose address starts with an origin given to `handleOrigin`; the answer is sent
  // to the page as it is.
  virtual AppResponse resourceRequested(const ViewRequest& request) = 0;
  // A text the page posted; `source` is the address of the document that posted it.
  virtual void pageMessage(std::string_view source, std::string_view message) = 0;
  // Unless the settings let the page take drops, dragged files are the host's alone.
  virtual void fileDrag(const FileDrag& drag) = 0;
  // The top document is about to load `url`.
  virtual void navigationStarting(std::string_view url) = 0;
};

class SystemView {
 public:
  virtual ~SystemView() = default;
  // In the parent window's client coordinates; the view covers exactly this rectangle.
  virtual Status setBounds(const RECT& area) = 0;
  virtual Status applySettings(const ViewSettings& settings) = 0;
  // Every request to this origin, of any method, goes to `resourceRequested` instead of the network.
  virtual Status handleOrigin(std::string_view origin) = 0;
  // Runs in every document before the document's own scripts, from the next navigation on.
  virtual Status addScriptAtDocumentCreation(std::string script) = 0;
  // Host to page: a text the page receives as a message event.
  virtual Status postMessage(std::string_view message) = 0;
  virtual Status executeScript(std::string script) = 0;
  virtual Status navigate(std::string_view url) = 0;
  virtual Status openDevtools() = 0;
};

class ViewEnvironment {
 public:
  virtual ~ViewEnvironment() = default;
  // A view filling a child area of `window`, reporting to `client`, which outlives it.
  virtual Result<std::unique_ptr<SystemView>> createView(HWND window, ViewClient& client) = 0;
};

Result<std::unique_ptr<ViewEnvironment>> createViewEnvironment(const ViewEnvironmentOptions& options);

}  // namespace kivo::win
