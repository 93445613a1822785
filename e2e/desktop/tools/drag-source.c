/* A drag source for the desktop tests, as a file manager offers files: a small window whose label
 * can be dragged, carrying the files named on the command line as text/uri-list.
 * Usage: drag-source [--at=X,Y] <path>...
 * Prints one line per event on standard output: "window <id>" once the window is shown, "begin"
 * when a drag starts, "failed <reason>" when nobody took it, "end <action>" when it is over
 * (the action the target chose: copy, move, link or none). */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static gchar** uris;

static const char* action_name(GdkDragAction action) {
  if (action & GDK_ACTION_COPY) return "copy";
  if (action & GDK_ACTION_MOVE) return "move";
  if (action & GDK_ACTION_LINK) return "link";
  return "none";
}

static void on_data_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info, guint time, gpointer u) {
  (void)w, (void)c, (void)info, (void)time, (void)u;
  gtk_selection_data_set_uris(data, uris);
}

static void on_begin(GtkWidget* w, GdkDragContext* c, gpointer u) {
  (void)w, (void)c, (void)u;
  printf("begin\n");
}

static gboolean on_failed(GtkWidget* w, GdkDragContext* c, GtkDragResult result, gpointer u) {
  (void)w, (void)c, (void)u;
  static const char* names[] = {"success", "no-target", "user-cancelled", "timeout-expired", "grab-broken", "error"};
  printf("failed %s\n", (unsigned)result < G_N_ELEMENTS(names) ? names[result] : "unknown");
  return TRUE; /* no animation of the icon flying back: the drag ends at once */
}

static void on_end(GtkWidget* w, GdkDragContext* c, gpointer u) {
  (void)w, (void)u;
  printf("end %s\n", action_name(gdk_drag_context_get_selected_action(c)));
}

static gboolean on_map(GtkWidget* window, GdkEvent* e, gpointer u) {
  (void)e, (void)u;
  printf("window %lu\n", (unsigned long)gdk_x11_window_get_xid(gtk_widget_get_window(window)));
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  setvbuf(stdout, NULL, _IOLBF, 0);
  int x = 0, y = 0, first = 1;
  if (argc > 1 && strncmp(argv[1], "--at=", 5) == 0) {
    if (sscanf(argv[1] + 5, "%d,%d", &x, &y) != 2) {
      fprintf(stderr, "--at takes X,Y\n");
      return 2;
    }
    first = 2;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: %s [--at=X,Y] <path>...\n", argv[0]);
    return 2;
  }
  uris = g_new0(gchar*, argc - first + 1);
  for (int i = first; i < argc; ++i) {
    GError* error = NULL;
    uris[i - first] = g_filename_to_uri(argv[i], NULL, &error);
    if (!uris[i - first]) {
      fprintf(stderr, "%s: %s\n", argv[i], error->message);
      return 2;
    }
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 240, 160);
  gtk_window_move(GTK_WINDOW(window), x, y);
  GtkWidget* box = gtk_event_box_new();
  gchar* text = g_strdup_printf("%d file(s)", argc - first);
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(text));
  g_free(text);
  gtk_container_add(GTK_CONTAINER(window), box);

  /* As file managers do: the target picks among copy, move and link. */
  GtkTargetEntry target = {"text/uri-list", 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(box, "drag-begin", G_CALLBACK(on_begin), NULL);
  g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_end), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
