#include "gtk_shell.hpp"
#include "kivo/host.hpp"
#include "kivo/origin.hpp"
#include "rendering_linux.hpp"

#ifdef KIVO_TEST_PROBE
#include <cstdio>
#endif

namespace kivo {
namespace {

#ifdef KIVO_TEST_PROBE
// Test builds only: the probe page reports what it saw on standard output.
void printProbe(WebKitUserContentManager*, JSCValue* value, gpointer) {
  char* text = jsc_value_to_string(value);
  std::printf("probe: %s\n", text);
  std::fflush(stdout);
  g_free(text);
}
#endif

WebKitUserContentManager* bridgeContent(Host& host, const WindowSettings& settings) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script = host.bridge().initScript(settings.label, settings.label, '/');
  WebKitUserScript* bridge = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
#ifdef KIVO_TEST_PROBE
  webkit_user_content_manager_register_script_message_handler(content, "kivoProbe", nullptr);
  g_signal_connect(content, "script-message-received::kivoProbe", G_CALLBACK(printProbe), nullptr);
#endif
  return content;
}

}  // namespace

WebKitWebView* createWebview(Host& host, WebKitNetworkSession* session, const WindowSettings& settings) {
  WebKitUserContentManager* content = bridgeContent(host, settings);
  // Media and Web Audio may start without a user gesture.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager",
                                            content, "website-policies", policies, nullptr));
  g_object_unref(policies);
  g_object_unref(content);

  WebKitSettings* s = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(s, !settings.javascriptDisabled);
  webkit_settings_set_media_playback_requires_user_gesture(s, false);
  webkit_settings_set_enable_developer_extras(s, devtoolsEnabled(settings));
  // Without a GPU, composited layers and WebGL contexts drawn by llvmpipe would hold the software
  // GL driver in the web process (~75 MiB and more) and keep a core busy; pages then show stills.
  const RenderingChoice& rendering = platform::machineRendering();
  webkit_settings_set_enable_webgl(s, rendering.webgl);
  if (!rendering.compositing)
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (settings.userAgent) webkit_settings_set_user_agent(s, settings.userAgent->c_str());
#ifdef KIVO_TEST_PROBE
  std::printf("probe-settings: developer-extras=%d\n", webkit_settings_get_enable_developer_extras(s) ? 1 : 0);
  std::fflush(stdout);
#endif

  answerNotificationRequests(view);
  showNotificationsOnDesktop(view, host.context().config);

  std::string url(appOrigin);
  url += "/";
  url += settings.url;
  webkit_web_view_load_uri(view, url.c_str());
  return view;
}

}  // namespace kivo
