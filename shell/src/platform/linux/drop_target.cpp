#include "platform/linux/drop_target.h"

#include <string>
#include <vector>

namespace vyt::linux_platform {
namespace {

FileDropEvents::DragId id_of(GdkDragContext* context) { return reinterpret_cast<FileDropEvents::DragId>(context); }

}  // namespace

FileDropTarget::FileDropTarget(GtkWidget* widget, EventSink& sink)
    : widget_(widget), events_(sink), uri_list_(gdk_atom_intern_static_string("text/uri-list")) {
  // Connected before WebKit's own handlers run (theirs are the class's): a handler that stops the
  // emission keeps the drag from WebKit altogether.
  g_signal_connect(widget_, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(widget_, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(widget_, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(widget_, "drag-data-received", G_CALLBACK(on_data), this);
}

FileDropTarget::~FileDropTarget() {
  g_signal_handlers_disconnect_by_data(widget_, this);
  if (settle_source_) g_source_remove(settle_source_);
}

bool FileDropTarget::takes(GdkDragContext* context) const {
  // A drag out of the page itself belongs to the page.
  if (gtk_drag_get_source_widget(context) == widget_) return false;
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_) return true;
  }
  return false;
}

gboolean FileDropTarget::on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  auto* me = static_cast<FileDropTarget*>(self);
  if (!me->takes(context)) return FALSE;
  me->events_.motion(id_of(context), g_get_monotonic_time() / 1000);
  // The program reads the files; the source keeps them.
  const GdkDragAction action = (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY)
                                   ? GDK_ACTION_COPY
                                   : gdk_drag_context_get_suggested_action(context);
  gdk_drag_status(context, action, time);
  return TRUE;
}

void FileDropTarget::on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer self) {
  auto* me = static_cast<FileDropTarget*>(self);
  if (!me->takes(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  me->events_.leave(id_of(context));
  // A drop comes right after the leave, within the same event; only a leave that is still one
  // once the loop is idle goes to the page.
  if (!me->settle_source_) {
    me->settle_source_ = g_idle_add(
        +[](gpointer self) {
          auto* me = static_cast<FileDropTarget*>(self);
          me->settle_source_ = 0;
          me->events_.settle();
          return G_SOURCE_REMOVE;
        },
        me);
  }
}

gboolean FileDropTarget::on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  auto* me = static_cast<FileDropTarget*>(self);
  if (!me->takes(context)) return FALSE;
  if (me->events_.drop(id_of(context))) {
    me->dropped_ = GObjectPtr<GdkDragContext>::retain(context);
    gtk_drag_get_data(widget, context, me->uri_list_, time);
  } else {
    gtk_drag_finish(context, FALSE, FALSE, time);
  }
  return TRUE;
}

void FileDropTarget::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                             guint time, gpointer self) {
  auto* me = static_cast<FileDropTarget*>(self);
  if (!me->dropped_ || me->dropped_.get() != context) return;  // data WebKit asked for
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  me->dropped_.reset();
  std::vector<std::string> paths;
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  if (bytes && length > 0 && gtk_selection_data_get_target(data) == me->uri_list_) {
    paths = file_paths_from_uri_list(std::string_view(reinterpret_cast<const char*>(bytes), length));
  }
  const bool delivered = me->events_.received(id_of(context), paths);
  gtk_drag_finish(context, delivered, FALSE, time);
}

}  // namespace vyt::linux_platform
