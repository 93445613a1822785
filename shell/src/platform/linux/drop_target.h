#pragma once
#include <gtk/gtk.h>

#include "platform/event_sink.h"
#include "platform/linux/file_drop.h"
#include "platform/linux/gobject_ptr.h"

namespace vyt::linux_platform {

// Takes drags of files from other programs off the web view before WebKit sees them: the page
// hears them as drag-drop events with the files' paths, and WebKit never navigates to a dropped
// file. Drags that start in the page itself stay WebKit's.
class FileDropTarget {
 public:
  // `widget` and `sink` must outlive the target.
  FileDropTarget(GtkWidget* widget, EventSink& sink);
  FileDropTarget(const FileDropTarget&) = delete;
  FileDropTarget& operator=(const FileDropTarget&) = delete;
  ~FileDropTarget();

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext* context, guint time, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                      gpointer self);

  bool takes(GdkDragContext* context) const;

  GtkWidget* widget_;
  FileDropEvents events_;
  GdkAtom uri_list_;
  guint settle_source_ = 0;
  GObjectPtr<GdkDragContext> dropped_;  // the drop whose files were asked for
};

}  // namespace vyt::linux_platform
