#include <memory>

#include "gtk_shell.hpp"
#include "kivo/host.hpp"
#include "kivo/origin.hpp"

namespace kivo {
namespace {

struct SchemeTarget {
  Host* host;
  GtkShell* shell;
};

std::string schemeOf(std::string_view origin) { return std::string(origin.substr(0, origin.find(':'))); }

void finish(WebKitURISchemeRequest* request, const AppResponse& response) {
  GBytes* body = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(reply, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void serveApp(WebKitURISchemeRequest* request, gpointer data) {
  const auto* target = static_cast<SchemeTarget*>(data);
  finish(request, target->host->serveApp(webkit_uri_scheme_request_get_uri(request)));
}

std::string readBody(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return {};
  std::string body;
  char buffer[4096];
  for (;;) {
    const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

void serveIpc(WebKitURISchemeRequest* request, gpointer data) {
  const auto* target = static_cast<SchemeTarget*>(data);
  IpcRequest ipc;
  ipc.url = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  ipc.method = method ? method : "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          std::string key(name);
          for (char& c : key) c = static_cast<char>(g_ascii_tolower(c));
          (*static_cast<std::map<std::string, std::string>*>(out))[key] = value;
        },
        &ipc.headers);
  }
  ipc.body = readBody(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (const GtkHostWindow* w = target->shell->findByWebview(view)) {
    ipc.windowLabel = w->label;
    ipc.webviewLabel = w->label;
  }
  if (view != nullptr && webkit_web_view_get_uri(view) != nullptr) ipc.pageUrl = webkit_web_view_get_uri(view);
  finish(request, target->host->handleIpc(ipc));
}

}  // namespace

// Pages come from the application scheme and commands go to the bridge scheme, both answered
// in-process: no socket listens. Both count as secure (Web Crypto, IndexedDB) and allow CORS.
void registerSchemes(WebKitWebContext* context, Host& host, GtkShell& shell) {
  static SchemeTarget target;  // lives as long as the web context
  target = {&host, &shell};
  const std::string app = schemeOf(appOrigin);
  const std::string ipc = schemeOf(ipcOrigin);
  webkit_web_context_register_uri_scheme(context, app.c_str(), serveApp, &target, nullptr);
  webkit_web_context_register_uri_scheme(context, ipc.c_str(), serveIpc, &target, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const std::string& scheme : {app, ipc}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
}

}  // namespace kivo
