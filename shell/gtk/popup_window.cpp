#include "shell/gtk/popup_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zelvor::gtk {
namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

void onReadyToShow(WebKitWebView* view, GtkWidget* window) {
  // The page's requested size, when it asked for one.
  GdkRectangle geometry{0, 0, 0, 0};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  gtk_window_set_default_size(GTK_WINDOW(window), geometry.width > 0 ? geometry.width : kDefaultWidth,
                              geometry.height > 0 ? geometry.height : kDefaultHeight);
  gtk_widget_show_all(window);
}

// A script closing its own pop-up closes the pop-up's window, nothing else.
void onClose(WebKitWebView*, GtkWidget* window) { gtk_widget_destroy(window); }

GtkWidget* onCreate(WebKitWebView* opener, WebKitNavigationAction*, gpointer) {
  // A content manager of its own: a related view would otherwise share the
  // opener's, with the bridge's scripts and its message handler.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "user-content-manager",
                                            content, nullptr));
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "ready-to-show", G_CALLBACK(&onReadyToShow), window);
  g_signal_connect(view, "close", G_CALLBACK(&onClose), window);
  handleNewWindowRequests(view);
  return GTK_WIDGET(view);
}

}  // namespace

void handleNewWindowRequests(WebKitWebView* view) { g_signal_connect(view, "create", G_CALLBACK(&onCreate), nullptr); }

}  // namespace zelvor::gtk
