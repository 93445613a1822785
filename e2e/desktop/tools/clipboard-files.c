/* A clipboard owner for the desktop tests, as a file manager holds copied files: the files named
 * on the command line as x-special/gnome-copied-files and text/uri-list, and their paths as text;
 * or, with --text, that text alone. A file given as --uri=URI is held as that URI, as it is (a path
 * that is not UTF-8 cannot come as an argument from every test).
 * Usage: clipboard-files <path or --uri=URI>...  |  clipboard-files --text=TEXT
 * Prints "owned" once it holds the clipboard and "lost" (then ends) when another program takes it. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

enum { GNOME_COPIED_FILES, URI_LIST, TEXT };

static gchar** uris;
static gchar* text;

static void on_get(GtkClipboard* clipboard, GtkSelectionData* data, guint info, gpointer user) {
  (void)clipboard, (void)user;
  if (info == TEXT) {
    gtk_selection_data_set_text(data, text, -1);
    return;
  }
  GString* out = g_string_new(info == GNOME_COPIED_FILES ? "copy" : "");
  for (gchar** uri = uris; *uri; ++uri) {
    if (info == GNOME_COPIED_FILES) g_string_append_printf(out, "\n%s", *uri);
    else g_string_append_printf(out, "%s\r\n", *uri);
  }
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, (const guchar*)out->str, (gint)out->len);
  g_string_free(out, TRUE);
}

static void on_clear(GtkClipboard* clipboard, gpointer user) {
  (void)clipboard, (void)user;
  printf("lost\n");
  gtk_main_quit();
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  setvbuf(stdout, NULL, _IOLBF, 0);
  if (argc < 2) {
    fprintf(stderr, "usage: %s <path>... | --text=TEXT\n", argv[0]);
    return 2;
  }
  GtkTargetList* list = gtk_target_list_new(NULL, 0);
  if (strncmp(argv[1], "--text=", 7) == 0) {
    text = g_strdup(argv[1] + 7);
  } else {
    uris = g_new0(gchar*, argc);
    GString* paths = g_string_new(NULL);
    for (int i = 1; i < argc; ++i) {
      GError* error = NULL;
      uris[i - 1] = strncmp(argv[i], "--uri=", 6) == 0 ? g_strdup(argv[i] + 6) : g_filename_to_uri(argv[i], NULL, &error);
      if (!uris[i - 1]) {
        fprintf(stderr, "%s: %s\n", argv[i], error->message);
        return 2;
      }
      g_string_append_printf(paths, "%s%s", i > 1 ? "\n" : "", argv[i]);
    }
    text = g_string_free(paths, FALSE);
    gtk_target_list_add(list, gdk_atom_intern_static_string("x-special/gnome-copied-files"), 0, GNOME_COPIED_FILES);
    gtk_target_list_add(list, gdk_atom_intern_static_string("text/uri-list"), 0, URI_LIST);
  }
  gtk_target_list_add_text_targets(list, TEXT);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, targets, (guint)count, on_get, on_clear, NULL)) {
    fprintf(stderr, "could not take the clipboard\n");
    return 1;
  }
  printf("owned\n");
  gtk_main();
  return 0;
}
