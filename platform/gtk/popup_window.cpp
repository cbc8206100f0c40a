#include "platform/gtk/popup_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zelvor::gtk {
namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// A script closing its own pop-up closes the pop-up's window, nothing else.
// The engine allows it: the pop-up's view has a single history entry.
void onClose(WebKitWebView*, GtkWidget* window) { gtk_widget_destroy(window); }

GtkWidget* onCreate(WebKitWebView* opener, WebKitNavigationAction* action, gpointer) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr || *uri == '\0') return nullptr;
  // Not a related view: in this engine a related view takes the opener's
  // content manager whatever it is given, and with it the bridge's scripts
  // and message handler, so a pop-up page could speak for the main window.
  // A view on the opener's context shares its profile, cookies and
  // certificate exceptions; the page's window.open returns null.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(opener),
                                            "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kDefaultWidth, kDefaultHeight);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "close", G_CALLBACK(&onClose), window);
  handleNewWindowRequests(view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, uri);
  return nullptr;  // the engine opens nothing of its own
}

}  // namespace

void handleNewWindowRequests(WebKitWebView* view) { g_signal_connect(view, "create", G_CALLBACK(&onCreate), nullptr); }

}  // namespace zelvor::gtk
