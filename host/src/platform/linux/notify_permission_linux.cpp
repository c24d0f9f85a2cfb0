#include <utility>
#include <vector>

#include "gtk_shell.hpp"
#include "kivo/origin.hpp"

namespace kivo {
namespace {

// One question at a time: requests that arrive while it is open get the same answer.
struct Question {
  NotifyPermissionStore* store = nullptr;
  GtkWindow* dialog = nullptr;
  std::vector<WebKitPermissionRequest*> waiting;
};

Question& question() {
  static Question q;
  return q;
}

// Answers every waiting request. A question closed without a choice keeps nothing, so the
// next request asks again; the requests of this page are refused meanwhile.
void settle(NotifyAnswer answer) {
  Question& q = question();
  if (answer != NotifyAnswer::Ask && q.store) {
    // When the file cannot be written the answer still holds for this run.
    (void)q.store->remember(answer);
  }
  std::vector<WebKitPermissionRequest*> waiting;
  waiting.swap(q.waiting);
  for (WebKitPermissionRequest* request : waiting) {
    if (answer == NotifyAnswer::Granted) webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
    g_object_unref(request);
  }
  if (GtkWindow* dialog = std::exchange(q.dialog, nullptr)) gtk_window_destroy(dialog);
}

void onAllow(GtkButton*, gpointer) { settle(NotifyAnswer::Granted); }
void onBlock(GtkButton*, gpointer) { settle(NotifyAnswer::Denied); }
gboolean onDismiss(GtkWindow*, gpointer) {
  settle(NotifyAnswer::Ask);
  return TRUE;
}
// The window it belongs to went away with the question open.
void onDialogDestroyed(GtkWidget* widget, gpointer) {
  if (question().dialog == GTK_WINDOW(widget)) {
    question().dialog = nullptr;
    settle(NotifyAnswer::Ask);
  }
}

GtkWidget* label(const char* markup) {
  GtkWidget* l = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(l), markup);
  gtk_label_set_wrap(GTK_LABEL(l), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(l), 44);
  gtk_label_set_xalign(GTK_LABEL(l), 0);
  return l;
}

void ask(GtkWindow* parent) {
  Question& q = question();
  GtkWindow* dialog = GTK_WINDOW(gtk_window_new());
  q.dialog = dialog;
  gtk_window_set_title(dialog, "Notifications");
  gtk_window_set_transient_for(dialog, parent);
  gtk_window_set_modal(dialog, TRUE);
  gtk_window_set_destroy_with_parent(dialog, TRUE);
  gtk_window_set_resizable(dialog, FALSE);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  gtk_widget_set_margin_top(box, 22);
  gtk_widget_set_margin_bottom(box, 18);
  gtk_widget_set_margin_start(box, 24);
  gtk_widget_set_margin_end(box, 24);
  gtk_box_append(GTK_BOX(box), label("<b><big>Allow Kivo to show notifications?</big></b>"));
  gtk_box_append(GTK_BOX(box), label("Reminders from your notes appear on your desktop when they are due. "
                                     "Kivo keeps your answer for next time."));

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  gtk_widget_set_margin_top(buttons, 8);
  GtkWidget* block = gtk_button_new_with_mnemonic("_Block");
  GtkWidget* allow = gtk_button_new_with_mnemonic("_Allow");
  gtk_widget_add_css_class(allow, "suggested-action");
  gtk_box_append(GTK_BOX(buttons), block);
  gtk_box_append(GTK_BOX(buttons), allow);
  gtk_box_append(GTK_BOX(box), buttons);
  gtk_window_set_child(dialog, box);

  // Escape closes the question without an answer, as the window's close button does.
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
                                       gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                                                        gtk_named_action_new("window.close")));
  gtk_widget_add_controller(GTK_WIDGET(dialog), keys);

  g_signal_connect(allow, "clicked", G_CALLBACK(onAllow), nullptr);
  g_signal_connect(block, "clicked", G_CALLBACK(onBlock), nullptr);
  g_signal_connect(dialog, "close-request", G_CALLBACK(onDismiss), nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(onDialogDestroyed), nullptr);
  gtk_window_set_focus(dialog, block);  // Enter alone never grants
  gtk_window_present(dialog);
}

gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // Other kinds keep the web view's own answer.
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  Question& q = question();
  const char* uri = webkit_web_view_get_uri(view);
  switch (q.store->decide(uri ? uri : "")) {
    case NotifyDecision::Allow:
      webkit_permission_request_allow(request);
      return TRUE;
    case NotifyDecision::Deny:
      webkit_permission_request_deny(request);
      return TRUE;
    case NotifyDecision::AskUser:
      break;
  }
  q.waiting.push_back(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
  if (q.dialog == nullptr) ask(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view))));
  return TRUE;
}

// Web processes start knowing the kept answer, so a page reads "granted" or "denied" at once.
void onInitializePermissions(WebKitWebContext* context, gpointer) {
  const NotifyAnswer answer = question().store->answer();
  if (answer == NotifyAnswer::Ask) return;
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(std::string(appOrigin).c_str());
  GList* list = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, answer == NotifyAnswer::Granted ? list : nullptr,
                                                         answer == NotifyAnswer::Denied ? list : nullptr);
  g_list_free(list);
  webkit_security_origin_unref(origin);
}

}  // namespace

void keepNotificationPermission(WebKitWebContext* context, NotifyPermissionStore& store) {
  question().store = &store;
  g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(onInitializePermissions), nullptr);
}

void answerNotificationRequests(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);
}

}  // namespace kivo
