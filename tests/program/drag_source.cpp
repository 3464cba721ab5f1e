// SPDX-License-Identifier: GPL-3.0-or-later
// Another program's drag source for the drop tests, in GTK 3, the toolkit of
// GNOME Files: a plain window of one colour (kColour, to be found on the
// screen) without decorations, from which a drag with the left button
// offers one file's URI (text/uri-list), or with --text only plain text
// (text/plain). It runs on X11 (XDND) or Wayland (the data-device protocol),
// whichever GDK finds.
//
//   drag_source URI|--text TEXT [X Y]    (X Y: where the window asks to be)
//
// It prints one line for each step the tests watch, on standard output:
// "ready" once the window is on the screen, "data-get" when the target asks
// for the data, "drag-end", and "drag-failed" before it when the target
// took nothing.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kColour = "#20c040";  // tests/program/DragSource.h
constexpr int kWidth = 160, kHeight = 120;

std::string offered;
bool asText = false;

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

void DataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  if (asText) {
    gtk_selection_data_set_text(data, offered.c_str(), -1);
  } else {
    gchar* uris[] = {offered.data(), nullptr};
    gtk_selection_data_set_uris(data, uris);
  }
  Say("data-get");
}

gboolean Failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
  Say("drag-failed");
  return TRUE;  // no animation of the drag going back
}

void Ended(GtkWidget*, GdkDragContext*, gpointer) {
  Say("drag-end");
}

gboolean Drawn(GtkWidget*, cairo_t*, gpointer) {
  static bool said = false;
  if (!said)
    Say("ready");
  said = true;
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int next = 1;
  if (argc > 2 && std::strcmp(argv[1], "--text") == 0) {
    asText = true;
    ++next;
  }
  if (next >= argc) {
    std::fprintf(stderr, "usage: drag_source URI|--text TEXT [X Y]\n");
    return 2;
  }
  offered = argv[next++];

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  if (next + 1 < argc)
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[next]), std::atoi(argv[next + 1]));
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string style = std::string("* { background-color: ") + kColour + "; }";
  gtk_css_provider_load_from_data(css, style.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetEntry target = {const_cast<gchar*>(asText ? "text/plain" : "text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(DataGet), nullptr);
  g_signal_connect(area, "drag-failed", G_CALLBACK(Failed), nullptr);
  g_signal_connect(area, "drag-end", G_CALLBACK(Ended), nullptr);
  g_signal_connect(window, "draw", G_CALLBACK(Drawn), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
