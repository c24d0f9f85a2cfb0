// A stand-in for the system web view, linked only into test builds. It plays the page: it
// loads the window's page and every file the page names through the host's request hook, calls
// the bridge both ways (requests to the bridge origin and the message channel), drags a file
// across itself and then releases one over itself. Everything it sees goes to standard output
// as "standin: <json>" lines.
// KIVO_STANDIN_FETCH (test builds only) lists more addresses to load, one per line.
#include "system_view_win.hpp"

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "kivo/commands.hpp"
#include "drop_win.hpp"
#include "kivo/origin.hpp"
#include "win_text.hpp"

namespace kivo::win {
namespace {

// Registered once by createViewEnvironment; every window of this class is routed through
// StandinView::proc.
constexpr wchar_t kViewClass[] = L"KivoStandinView";
// Posted by navigate so that loadPage runs from the message loop, after navigate has returned to
// its caller.
constexpr UINT kLoadPage = WM_APP + 1;
// A second sender origin, used for the bridge request and the page message that must come from
// somewhere other than the app origin.
constexpr std::string_view kOtherOrigin = "http://elsewhere.localhost";
// The path carried by the simulated drags and by the final WM_DROPFILES.
constexpr wchar_t kDroppedFile[] = L"C:\\users\\Public\\dropped notes.txt";

// Each line is flushed at once, so a test reading standard output sees it even if the process ends
// abruptly.
void report(const Json& line) {
  std::printf("standin: %s\n", line.dump().c_str());
  std::fflush(stdout);
}

// Standard base64 with '=' padding, so binary bodies fit in a JSON report; each 3 bytes give 4
// digits. For the single byte "M" (77), the tail branch takes digits 19 and 16 and gives "TQ==".
std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kDigits[(v >> shift) & 63];
  }
  // With one byte left this gives two digits and two '=', with two bytes left three digits and one
  // '='.
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The values of src="..." and href="..." attributes that name a file of the page's own origin.
std::vector<std::string> namedFiles(std::string_view html) {
  std::vector<std::string> out;
  for (std::string_view attribute : {" src=\"", " href=\""}) {
    for (auto at = html.find(attribute); at != std::string_view::npos; at = html.find(attribute, at + 1)) {
      const auto start = at + attribute.size();
      const auto end = html.find('"', start);
      // An unterminated quote ends the search for this attribute, since no later value could be
      // closed either.
      if (end == std::string_view::npos) break;
      const std::string_view value = html.substr(start, end - start);
      // Only root-relative paths are kept: "/app.js" is taken, while "app.js" and values starting
      // with "//" are not; all src values come before all href values.
      if (value.size() > 1 && value[0] == '/' && value[1] != '/') out.emplace_back(value);
    }
  }
  return out;
}

// What the injected bridge script holds as its invocation key: a page can read it, so can we.
std::string invokeKeyIn(const std::vector<std::string>& scripts) {
  for (const std::string& s : scripts) {
    const auto at = s.find("const key = \"");
    if (at == std::string::npos) continue;
    const auto start = at + std::strlen("const key = \"");
    // The key runs up to the next quote; the first script holding the marker wins, and with none
    // the key is empty.
    return s.substr(start, s.find('"', start) - start);
  }
  return {};
}

std::vector<std::string> extraAddresses() {
  // The first call returns the size including the terminator, or 0 when unset; the second returns
  // the length without it, which the resize trims to.
  const DWORD n = GetEnvironmentVariableW(L"KIVO_STANDIN_FETCH", nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(L"KIVO_STANDIN_FETCH", value.data(), n));
  std::vector<std::string> out;
  std::string_view rest;
  const std::string all = narrow(value);
  rest = all;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    // Empty lines are skipped; a last line without a newline is still taken whole, because substr
    // up to npos keeps the rest.
    if (nl != 0) out.emplace_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return out;
}

HGLOBAL dropOf(const std::wstring& path) {
  // Room for the DROPFILES header, the path, its terminator and one more zero that ends the file
  // list; GHND zero-fills, so that last zero needs no write.
  const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  // On failure loadPage posts no drop, so the run ends without the dropped and ready reports.
  if (memory == nullptr) return nullptr;
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  // The same client point as the simulated drags, so the reports of every phase agree.
  drop->pt = {40, 30};
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  return memory;
}

// Acts as the system view: it records settings, origins and scripts, and after each navigation
// plays a page load against the host through the ViewClient, printing what it sees.
class StandinView final : public SystemView {
 public:
  StandinView(ViewClient& client) : client_(client) {}
  ~StandinView() override {
    if (child_ != nullptr) DestroyWindow(child_);
  }

  Status create(HWND parent) {
    // Passing this as the creation parameter lets proc bind the window to the object on
    // WM_NCCREATE; the size stays zero until setBounds.
    child_ = CreateWindowExW(WS_EX_ACCEPTFILES, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                             GetModuleHandleW(nullptr), this);
    if (child_ == nullptr) return lastError();
    return success();
  }

  Status setBounds(const RECT& area) override {
    if (!MoveWindow(child_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE)) return lastError();
    return success();
  }

  Status applySettings(const ViewSettings& s) override {
    settings_ = s;
    report({{"kind", "settings"},
            {"pageScripts", s.pageScripts},
            {"pageMessages", s.pageMessages},
            {"zoomKeys", s.zoomKeys},
            {"browserAcceleratorKeys", s.browserAcceleratorKeys},
            {"devtools", s.devtools},
            {"autofill", s.autofill},
            {"linkPreview", s.linkPreview},
            {"pageTakesDrops", s.pageTakesDrops}});
    return success();
  }

  Status handleOrigin(std::string_view origin) override {
    // A set, so registering an origin twice has no further effect.
    origins_.emplace(origin);
    return success();
  }

  Status addScriptAtDocumentCreation(std::string script) override {
    scripts_.push_back(std::move(script));
    return success();
  }

  Status postMessage(std::string_view message) override {
    // Parsed without exceptions; a non-JSON message fails with InvalidInput instead of being
    // reported.
    const Json m = Json::parse(message, nullptr, false);
    if (m.is_discarded()) return HostError{ErrorKind::InvalidInput, 0, "messages to the page are JSON"};
    report({{"kind", "message"}, {"data", m}});
    return success();
  }

  Status executeScript(std::string script) override {
    report({{"kind", "script"}, {"text", script}});
    return success();
  }

  Status navigate(std::string_view url) override {
    url_ = std::string(url);
    // Counted so the drop report shows whether the drop led to a navigation.
    ++navigations_;
    // The client hears of the navigation before the page loads, so its page address is current
    // when the bridge calls in loadPage arrive.
    client_.navigationStarting(url_);
    // The page loads once the event loop runs, as a real view's would.
    PostMessageW(child_, kLoadPage, 0, 0);
    return success();
  }

  Status openDevtools() override {
    if (!settings_.devtools) return HostError{ErrorKind::Platform, 0, "developer tools are off"};
    report({{"kind", "devtools"}});
    return success();
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE comes before the other messages this switch handles; anything arriving before
    // the binding, or without a bound object, falls to DefWindowProcW.
    if (message == WM_NCCREATE)
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* view = reinterpret_cast<StandinView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (view != nullptr) {
      switch (message) {
        case kLoadPage: view->loadPage(); return 0;
        case WM_SIZE: view->reportBounds(); return 0;
        case WM_DROPFILES: view->dropped(reinterpret_cast<HDROP>(wParam)); return 0;
        case WM_PAINT: view->paint(); return 0;
        default: break;
      }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

 private:
  AppResponse fetch(const std::string& url, std::string method = "GET",
                    std::map<std::string, std::string> headers = {}, std::string body = {}) {
    for (const std::string& origin : origins_) {
      // An origin matches only when the address is exactly it or continues with '/', so the same
      // prefix followed by a port or a longer host name is not served.
      if (url.compare(0, origin.size(), origin) == 0 && (url.size() == origin.size() || url[origin.size()] == '/'))
        return client_.resourceRequested({url, std::move(method), std::move(headers), std::move(body)});
    }
    return AppResponse{0, {}, "no handler for " + url};  // would have gone to the network
  }

  AppResponse load(const std::string& url) {
    AppResponse r = fetch(url);
    const std::string* type = r.header("Content-Type");
    const std::string* allow = r.header("Access-Control-Allow-Origin");
    report({{"kind", "resource"},
            {"url", url},
            {"status", r.status},
            {"type", type ? *type : ""},
            {"allowOrigin", allow ? *allow : ""},
            {"body", base64(r.body)}});
    // Read by paint for its file count.
    ++served_;
    return r;
  }

  void call(const char* name, const std::string& command, const Json& args, std::string_view origin,
            const std::string& key) {
    // Shaped like a page's fetch to the bridge: a POST to the bridge origin with the command as
    // path, the JSON arguments as body, and lower-case header names as ViewRequest expects.
    const AppResponse r = fetch(std::string(ipcOrigin) + "/" + command, "POST",
                                {{"content-type", "application/json"}, {"kivo-invoke-key", key},
                                 {"origin", std::string(origin)}},
                                args.dump());
    report({{"kind", "bridge"}, {"name", name}, {"status", r.status}, {"body", r.body}});
  }

  void loadPage() {
    report({{"kind", "document"}, {"url", url_}, {"scriptsBeforePage", scripts_.size()}});
    const std::string page = url_;
    const AppResponse first = load(page);
    // The page itself seeds the set so a self-reference is not loaded twice; duplicates among
    // named files and extra addresses load once.
    std::set<std::string> seen{page};
    std::vector<std::string> next;
    for (const std::string& path : namedFiles(first.body)) next.push_back(std::string(appOrigin) + path);
    for (const std::string& address : extraAddresses()) next.push_back(address);
    for (const std::string& address : next) {
      if (seen.insert(address).second) (void)load(address);
    }

    // Taken from the scripts added so far, so it reflects what the host injected before this
    // navigation.
    const std::string key = invokeKeyIn(scripts_);
    // The calls after this one each change one thing against it: the command, the sender origin,
    // or the key; "%7C" is the percent-encoded '|'.
    call("allowed", "app%7Cname", Json::object(), appOrigin, key);
    call("refused", "window%7Cset_title", {{"value", "changed"}}, appOrigin, key);
    call("other-origin", "app%7Cname", Json::object(), kOtherOrigin, key);
    call("wrong-key", "app%7Cname", Json::object(), appOrigin, "not-the-key");
    // Handler numbers 7 to 10, one for each drag event the page listens for.
    int handler = 7;
    for (const char* phase : {"drop", "enter", "over", "leave"}) {
      call((std::string("listen-") + phase).c_str(), "event%7Clisten",
           {{"event", std::string("kivo://drag-") + phase}, {"handler", handler++}}, appOrigin, key);
    }
    // The message channel is tried only when the settings let the page post messages; the second
    // message comes from a document on the other origin.
    if (settings_.pageMessages) {
      client_.pageMessage(page, Json{{"id", "channel-allowed"}, {"cmd", "app|version"}, {"key", key}}.dump());
      client_.pageMessage(std::string(kOtherOrigin) + "/",
                          Json{{"id", "channel-other-origin"}, {"cmd", "app|version"}, {"key", key}}.dump());
    }
    // Repaints to show the new address and file count.
    InvalidateRect(child_, nullptr, TRUE);

    // A file dragged across and out again, then one dragged in and released.
    const std::vector<std::string> file{narrow(kDroppedFile)};
    // Enter carries the path while Over and Leave carry none, as FileDrag describes; the second
    // Enter and Over lead into the drop that follows.
    for (DragPhase phase : {DragPhase::Enter, DragPhase::Over, DragPhase::Leave, DragPhase::Enter, DragPhase::Over})
      drag({phase, phase == DragPhase::Enter ? file : std::vector<std::string>{}, {40, 30}});
    // Posted rather than handled directly, so the drop arrives through WM_DROPFILES and takeDrop
    // like a real one.
    if (HGLOBAL drop = dropOf(kDroppedFile)) PostMessageW(child_, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  }

  void drag(const FileDrag& d) {
    // Drags reach the host only when the page does not take drops, as the ViewClient contract
    // requires.
    if (!settings_.pageTakesDrops) client_.fileDrag(d);
  }

  void dropped(HDROP drop) {
    FileDrag files = takeDrop(drop);
    files.phase = DragPhase::Drop;
    // A page that took drops would open the file in place of itself.
    if (settings_.pageTakesDrops && !files.paths.empty()) (void)navigate("file:///" + files.paths.front());
    else drag(files);
    report({{"kind", "dropped"}, {"paths", files.paths}, {"navigations", navigations_}, {"url", url_}});
    // Marks the end of the run for a test reading the output.
    report({{"kind", "ready"}});
  }

  // Runs on WM_SIZE and prints the view's and the parent's client sizes, so a test can check that
  // setBounds filled the requested area.
  void reportBounds() {
    RECT own{}, parent{};
    GetClientRect(child_, &own);
    GetClientRect(GetParent(child_), &parent);
    // Client rectangles start at zero, so right and bottom are the width and height.
    report({{"kind", "bounds"},
            {"width", own.right},
            {"height", own.bottom},
            {"parentWidth", parent.right},
            {"parentHeight", parent.bottom}});
  }

  void paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(child_, &ps);
    RECT area;
    GetClientRect(child_, &area);
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const std::wstring text =
        L"Stand-in web view\n" + widen(url_) + L"\n" + std::to_wstring(served_) + L" files served";
    InflateRect(&area, -16, -16);
    DrawTextW(dc, text.c_str(), -1, &area, DT_LEFT | DT_TOP);
    EndPaint(child_, &ps);
  }

  // Outlives the view, as createView's contract requires.
  ViewClient& client_;
  // Null until create succeeds; the destructor destroys the window only then.
  HWND child_ = nullptr;
  // The last settings applied; openDevtools, loadPage, drag and dropped read them.
  ViewSettings settings_;
  std::set<std::string> origins_;
  // Kept in the order added; loadPage reports their count and searches them for the key.
  std::vector<std::string> scripts_;
  // The last address given to navigate, which loadPage loads and paint shows.
  std::string url_;
  int navigations_ = 0;
  int served_ = 0;
};

class StandinEnvironment final : public ViewEnvironment {
 public:
  // If the window cannot be created the error is returned and the unique_ptr frees the view, whose
  // destructor skips the null window.
  Result<std::unique_ptr<SystemView>> createView(HWND window, ViewClient& client) override {
    auto view = std::make_unique<StandinView>(client);
    Status created = view->create(window);
    if (!created) return created.error();
    return std::unique_ptr<SystemView>(std::move(view));
  }
};

}  // namespace

Result<std::unique_ptr<ViewEnvironment>> createViewEnvironment(const ViewEnvironmentOptions& options) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = StandinView::proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.lpszClassName = kViewClass;
  // A class already registered by an earlier call is accepted, so the environment can be created
  // more than once per process.
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return lastError();
  // The options are echoed so a test can check what the runtime would be started with; a missing
  // data folder prints as null.
  report({{"kind", "environment"},
          {"browserFolder", narrow(options.browserFolder)},
          {"dataFolder", options.dataFolder ? Json(narrow(*options.dataFolder)) : Json(nullptr)},
          {"browserArguments", narrow(options.browserArguments)}});
  return std::unique_ptr<ViewEnvironment>(std::make_unique<StandinEnvironment>());
}

}  // namespace kivo::win
