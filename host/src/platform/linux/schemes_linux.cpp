#include <atomic>
#include <memory>

#include "gtk_shell.hpp"
#include "kivo/host.hpp"
#include "kivo/origin.hpp"

namespace kivo {
namespace {

struct SchemeTarget {
  Host* host;
  GtkShell* shell;
  std::atomic<int> appRequestsInFlight{0};
};

SchemeTarget& target() {
  static SchemeTarget t;  // lives as long as the web context
  return t;
}

std::string schemeOf(std::string_view origin) { return std::string(origin.substr(0, origin.find(':'))); }

void finish(WebKitURISchemeRequest* request, AppResponse response) {
  // The body moves into the stream's bytes: no copy of the decoded file.
  auto* owned = new std::string(std::move(response.body));
  GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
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

// Looking a file up and decoding it (milliseconds for the larger scripts) happens on a worker, so
// it neither holds up the frames the UI thread paints nor queues behind them; the UI thread only
// hands the finished bytes to WebKit as a stream.
struct AppJob {
  std::string url;
  AppResponse response;
};

void answerApp(GObject* source, GAsyncResult* result, gpointer) {
  auto* job = static_cast<AppJob*>(g_task_get_task_data(G_TASK(result)));
  finish(WEBKIT_URI_SCHEME_REQUEST(source), std::move(job->response));
  --target().appRequestsInFlight;
}

void serveApp(WebKitURISchemeRequest* request, gpointer) {
  ++target().appRequestsInFlight;
  GTask* task = g_task_new(request, nullptr, answerApp, nullptr);
  g_task_set_task_data(task, new AppJob{webkit_uri_scheme_request_get_uri(request), {}},
                       [](gpointer job) { delete static_cast<AppJob*>(job); });
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<AppJob*>(data);
    job->response = target().host->serveApp(job->url);  // the bundle is constant: safe off the UI thread
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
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

void serveIpc(WebKitURISchemeRequest* request, gpointer) {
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
  if (const GtkHostWindow* w = target().shell->findByWebview(view)) {
    ipc.windowLabel = w->label;
    ipc.webviewLabel = w->label;
  }
  if (view != nullptr && webkit_web_view_get_uri(view) != nullptr) ipc.pageUrl = webkit_web_view_get_uri(view);
  finish(request, target().host->handleIpc(ipc));
}

}  // namespace

// Pages come from the application scheme and commands go to the bridge scheme, both answered
// in-process: no socket listens. Both count as secure (Web Crypto, IndexedDB) and allow CORS.
void registerSchemes(WebKitWebContext* context, Host& host, GtkShell& shell) {
  target().host = &host;
  target().shell = &shell;
  const std::string app = schemeOf(appOrigin);
  const std::string ipc = schemeOf(ipcOrigin);
  webkit_web_context_register_uri_scheme(context, app.c_str(), serveApp, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, ipc.c_str(), serveIpc, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const std::string& scheme : {app, ipc}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
}

// Workers still decoding for requests of the closing window read the host: let them finish
// before it goes away.
void drainAppRequests() {
  while (target().appRequestsInFlight.load() > 0) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace kivo
