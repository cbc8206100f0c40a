// The start-up bench's baseline: a bare WebKitGTK program that does what the
// client does to show a page, and nothing else: a 1440 x 900 window centred
// on its monitor, a web view with a persistent profile (data, cache, SQLite
// cookies), developer tools off, the same extra CA handling for the loopback
// portal, and one load.
//   bench_startup_baseline URL CA_FILE PROFILE_DIR
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

struct Baseline {
  WebKitWebContext* context = nullptr;
  GTlsDatabase* ca = nullptr;
  bool retried = false;
};

gboolean onTlsFailure(WebKitWebView* view, const char* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                      Baseline* b) {
  if (b->retried) return FALSE;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return FALSE;
  GSocketConnectable* identity =
      g_network_address_new(g_uri_get_host(parsed), static_cast<guint16>(g_uri_get_port(parsed)));
  const GTlsCertificateFlags verdict =
      g_tls_database_verify_chain(b->ca, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
                                  G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
  g_object_unref(identity);
  if (verdict != 0) {
    g_uri_unref(parsed);
    return FALSE;
  }
  webkit_web_context_allow_tls_certificate_for_host(b->context, certificate, g_uri_get_host(parsed));
  g_uri_unref(parsed);
  b->retried = true;
  // Reload once the network process has the permission (it answers in order).
  WebKitCookieManager* cookies =
      webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(b->context));
  struct Retry {
    WebKitWebView* view;
    std::string uri;
  };
  webkit_cookie_manager_get_accept_policy(
      cookies, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* retry = static_cast<Retry*>(data);
        (void)webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        webkit_web_view_load_uri(retry->view, retry->uri.c_str());
        delete retry;
      },
      new Retry{view, uri});
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s URL CA_FILE PROFILE_DIR\n", argv[0]);
    return 2;
  }
  gtk_init(nullptr, nullptr);
  Baseline b;
  b.ca = g_tls_file_database_new(argv[2], nullptr);
  if (b.ca == nullptr) return 3;
  const std::string profile = argv[3];
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", (profile + "/cache").c_str(), nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                               (profile + "/cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  b.context = webkit_web_context_new_with_website_data_manager(data);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", b.context, "settings", settings, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(&onTlsFailure), &b);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return 0;
}
