#include "gtk_shell.hpp"
#include "kivo/host.hpp"

namespace kivo {
namespace {

struct DropTarget {
  Host* host;
  std::string label;
};

// Returns an empty array when the value is null or holds no file list. Files without a local path
// are left out, so the array can be shorter than the dropped list.
Json filePaths(const GValue* value) {
  Json paths = Json::array();
  if (value == nullptr || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
  for (GSList* l = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(value))); l; l = l->next) {
    char* path = g_file_get_path(G_FILE(l->data));
    if (path) paths.push_back(path);
    g_free(path);
  }
  return paths;
}

void emit(const DropTarget* t, const char* event, Json payload) {
  t->host->events().emit(t->host->shell(), event, payload, t->label);
}

GdkDragAction onEnter(GtkDropTarget*, double x, double y, gpointer data) {
  emit(static_cast<DropTarget*>(data), "kivo://drag-enter", {{"position", {{"x", x}, {"y", y}}}});
  // Answering with copy accepts the drag, so the pointer shows a copy while over the window.
  return GDK_ACTION_COPY;
}

GdkDragAction onMotion(GtkDropTarget*, double x, double y, gpointer data) {
  emit(static_cast<DropTarget*>(data), "kivo://drag-over", {{"position", {{"x", x}, {"y", y}}}});
  return GDK_ACTION_COPY;
}

gboolean onDrop(GtkDropTarget*, const GValue* value, double x, double y, gpointer data) {
  emit(static_cast<DropTarget*>(data), "kivo://drag-drop",
       {{"paths", filePaths(value)}, {"position", {{"x", x}, {"y", y}}}});
  // Files without a local path are left out of the payload here too.
  return TRUE;  // taken here: the page never sees the files and never navigates to them
}

void onLeave(GtkDropTarget*, gpointer data) { emit(static_cast<DropTarget*>(data), "kivo://drag-leave", nullptr); }

}  // namespace

// Files dragged over the window are the host's: a capture-phase target on the window claims
// them before the web view's own drop handling.
void takeFileDrops(Host& host, GtkHostWindow& window) {
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  // The capture phase runs this window-level controller before any controller on the web view
  // inside it.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  auto* data = new DropTarget{&host, window.label};
  // The DropTarget is freed together with the controller's object data, so the handlers' pointer
  // stays valid for as long as they can fire.
  g_object_set_data_full(G_OBJECT(target), "kivo-drop", data, [](gpointer p) { delete static_cast<DropTarget*>(p); });
  g_signal_connect(target, "enter", G_CALLBACK(onEnter), data);
  g_signal_connect(target, "motion", G_CALLBACK(onMotion), data);
  g_signal_connect(target, "drop", G_CALLBACK(onDrop), data);
  g_signal_connect(target, "leave", G_CALLBACK(onLeave), data);
  gtk_widget_add_controller(GTK_WIDGET(window.window), GTK_EVENT_CONTROLLER(target));
}

}  // namespace kivo
