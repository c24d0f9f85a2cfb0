/*
 * Turns web-view IPC requests into command calls and builds the script that lets pages make them.
 * handle answers CORS preflight, requires POST, and reads the command key from the path after
 * ipcOrigin. It then checks the invocation key header, works out the caller's origin, checks
 * access and runs the command through the router. Results longer than ChannelService::kThreshold
 * are parked in the channel, and the injected script fetches them piece by piece with
 * "__channel|fetch" calls.
 */
#include "kivo/bridge.hpp"

#include "kivo/origin.hpp"
#include "kivo/text.hpp"

namespace kivo {
namespace {

// Keys with this prefix skip the access list, but only callers on appOrigin may use them.
constexpr std::string_view kChannelGroup = "__channel|";

// Every response, errors included, allows only appOrigin and carries Vary: Origin.
AppResponse reply(int status, std::string body, std::string_view type = "application/json") {
  AppResponse r;
  r.status = status;
  r.headers = {{"Access-Control-Allow-Origin", std::string(appOrigin)},
               {"Content-Type", std::string(type)},
               {"Vary", "Origin"}};
  r.body = std::move(body);
  return r;
}

// The error body is the message as a JSON string; the page script parses it into the thrown
// Error's text.
AppResponse failure(int status, const HostError& error) { return reply(status, Json(error.message).dump()); }

// Kinds not listed here, InvalidInput among them, give 400.
int statusOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Refused: return 403;
    case ErrorKind::UnknownGroup:
    case ErrorKind::UnknownCommand:
    case ErrorKind::NotFound: return 404;
    default: return 400;
  }
}

// The name is looked up exactly as given, so callers pass lower-case names. A missing header reads
// as empty.
std::string header(const IpcRequest& r, const std::string& lowerName) {
  const auto it = r.headers.find(lowerName);
  return it == r.headers.end() ? std::string() : it->second;
}

// Lowers ASCII letters only; all other bytes pass through unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

}  // namespace

std::string originOf(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  const auto end = url.find_first_of("/?#", scheme + 3);
  return std::string(url.substr(0, end));
}

AppResponse Bridge::handle(const IpcRequest& request) const {
  // Preflight is answered before any key or access check. It lists the invoke-key header so that
  // the page's fetch may send it.
  if (request.method == "OPTIONS") {
    AppResponse r = reply(204, "");
    r.headers.emplace_back("Access-Control-Allow-Methods", "POST");
    r.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type, " + std::string(invokeKeyHeader));
    return r;
  }
  if (request.method != "POST") return failure(405, {ErrorKind::InvalidInput, 0, "commands are sent with POST"});

  std::string_view url = request.url;
  // Query and fragment are cut off before decoding, and at least one character must follow
  // ipcOrigin and its slash. For example ipcOrigin + "/window%7Ctitle" decodes to "window|title".
  url = url.substr(0, url.find_first_of("?#"));
  if (!startsWith(url, ipcOrigin) || url.size() <= ipcOrigin.size() + 1)
    return failure(400, {ErrorKind::InvalidInput, 0, "malformed command address"});
  const std::string key = percentDecode(url.substr(ipcOrigin.size() + 1));

  // The page script sends key_ in this header. A mismatch is refused before the arguments are
  // parsed.
  if (header(request, lower(invokeKeyHeader)) != key_)
    return failure(403, {ErrorKind::Refused, 0, "invalid invocation key"});

  Caller caller;
  // Only a request without any Origin (a message from the page's own channel) is placed by the
  // page address. "null" is an opaque origin (a sandboxed frame, a data: document) inside the
  // page: it is not the page, so it stays "null" and the check refuses it.
  caller.origin = header(request, "origin");
  if (caller.origin.empty()) caller.origin = originOf(request.pageUrl);
  caller.windowLabel = request.windowLabel;
  caller.webviewLabel = request.webviewLabel;

  // An empty body counts as an empty argument object. Otherwise the body is parsed without
  // exceptions, and non-JSON is rejected.
  Json args = Json::object();
  if (!request.body.empty()) {
    args = Json::parse(request.body, nullptr, false);
    if (args.is_discarded()) return failure(400, {ErrorKind::InvalidInput, 0, "arguments are not JSON"});
  }

  // The channel only hands back results of commands that already passed the check.
  if (!startsWith(key, kChannelGroup)) {
    Status allowed = checkAccess(access_, key, caller);
    if (!allowed) return failure(403, allowed.error());
  } else if (caller.origin != appOrigin) {
    return failure(403, {ErrorKind::Refused, 0, "channel data is for pages of the application only"});
  }

  // Router and handler errors get their status from statusOf.
  Result<Json> result = router_.invoke(key, args, caller);
  if (!result) return failure(statusOf(result.error().kind), result.error());
  // A channel piece is a raw slice of text, sent as text/plain. The page joins all pieces and then
  // runs a single JSON.parse on the whole.
  if (startsWith(key, kChannelGroup)) return reply(200, result.value().get<std::string>(), "text/plain");
  std::string body = result.value().dump();
  // Only the id and piece count go back. The page then fetches indexes 0 to pieces-1, and the
  // stored data is dropped after the last one.
  if (body.size() > ChannelService::kThreshold) {
    const std::size_t pieces = ChannelService::pieces(body.size());
    const std::uint32_t id = channel_.store(std::move(body));
    return reply(200, Json{{"__channel", id}, {"pieces", pieces}}.dump());
  }
  return reply(200, std::move(body));
}

// The script runs its setup only when __KIVO_INTERNALS__ is not yet defined, then defines it as a
// frozen object. key_, ipcOrigin and the metadata are inserted as JSON literals. The list
// delimiter is ";" when the separator is '\\' and ":" otherwise.
std::string Bridge::initScript(std::string_view windowLabel, std::string_view webviewLabel, char separator) const {
  const Json meta = {{"currentWindow", {{"label", windowLabel}}},
                     {"currentWebview", {{"label", webviewLabel}, {"windowLabel", windowLabel}}},
                     {"sep", std::string(1, separator)},
                     {"delimiter", separator == '\\' ? ";" : ":"}};
  return R"JS((function () {
  if (window.__KIVO_INTERNALS__) return;
  const key = )JS" + Json(key_).dump() + R"JS(;
  const base = )JS" + Json(std::string(ipcOrigin)).dump() + R"JS(;
  const callbacks = new Map();
  let nextCallback = 1;
  async function send(cmd, args) {
    const res = await fetch(base + "/" + encodeURIComponent(cmd), {
      method: "POST",
      headers: { "Content-Type": "application/json", "Kivo-Invoke-Key": key },
      body: JSON.stringify(args === undefined ? {} : args),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(text ? JSON.parse(text) : "command failed: " + cmd);
    return text;
  }
  async function invoke(cmd, args) {
    const value = JSON.parse(await send(cmd, args));
    if (value && typeof value === "object" && typeof value.__channel === "number") {
      let whole = "";
      for (let index = 0; index < value.pieces; index++) whole += await send("__channel|fetch", { id: value.__channel, index });
      return JSON.parse(whole);
    }
    return value;
  }
  function transformCallback(fn, once) {
    const id = nextCallback++;
    callbacks.set(id, (data) => { if (once) callbacks.delete(id); return fn(data); });
    return id;
  }
  function runCallback(id, data) {
    const fn = callbacks.get(id);
    if (fn) fn(data);
  }
  Object.defineProperty(window, "__KIVO_INTERNALS__", {
    value: Object.freeze({ invoke, transformCallback, runCallback,
      unregisterCallback: (id) => callbacks.delete(id), metadata: )JS" + meta.dump() + R"JS( }),
  });
  Object.defineProperty(window, "__KIVO_HOST__", { value: true });
})();
)JS";
}

}  // namespace kivo
