#include "platform/gtk/extra_ca_takeover.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "platform/gtk/web_profile.hpp"

namespace zelvor::gtk {
namespace {

std::string certificatePem(GTlsCertificate* certificate) {
  gchar* pem = nullptr;
  g_object_get(certificate, "certificate-pem", &pem, nullptr);
  std::string out = pem != nullptr ? pem : "";
  g_free(pem);
  return out;
}

// Loads `uri` again once the network process has taken everything sent before.
void reloadAfterPendingMessages(WebKitWebContext* context, WebKitWebView* view, const char* uri) {
  // Any answer from the network process (the cookie policy is a cheap
  // question) means it has taken what was sent before, because it handles
  // the host's messages in order.
  struct Retry {
    WebKitWebView* view;
    std::string uri;
  };
  WebKitCookieManager* cookies =
      webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context));
  webkit_cookie_manager_get_accept_policy(
      cookies, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* retry = static_cast<Retry*>(data);
        (void)webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        // Detached handlers mean the window went meanwhile.
        if (WebProfile::hasSchemeHandlers(retry->view)) webkit_web_view_load_uri(retry->view, retry->uri.c_str());
        g_object_unref(retry->view);
        delete retry;
      },
      new Retry{WEBKIT_WEB_VIEW(g_object_ref(view)), uri});
}

}  // namespace

Result<std::unique_ptr<ExtraCaTakeover>> ExtraCaTakeover::fromFile(const std::string& file) {
  GError* error = nullptr;
  GTlsDatabase* database = g_tls_file_database_new(file.c_str(), &error);
  if (database == nullptr) {
    Error e{"failed to read the extra CA file " + file + ": " + error->message};
    g_error_free(error);
    return std::unexpected(e);
  }
  return std::unique_ptr<ExtraCaTakeover>(new ExtraCaTakeover(database));
}

ExtraCaTakeover::~ExtraCaTakeover() { g_object_unref(database_); }

bool ExtraCaTakeover::takeOverTlsFailure(WebKitWebContext* context, WebKitWebView* view, const char* failingUri,
                                         GTlsCertificate* certificate, unsigned errors) {
  if (certificate == nullptr || failingUri == nullptr) return false;
  // Any fault but the issuer (wrong name, expired, revoked) stays a failure.
  if ((errors & ~static_cast<unsigned>(G_TLS_CERTIFICATE_UNKNOWN_CA)) != 0) return false;

  GUri* uri = g_uri_parse(failingUri, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const std::string host = g_uri_get_host(uri) != nullptr ? g_uri_get_host(uri) : "";
  const int port = g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : 443;
  g_uri_unref(uri);
  if (host.empty()) return false;

  const std::string pem = certificatePem(certificate);
  if (allowed_.contains({host, pem})) return false;  // allowed and still failing: not ours

  auto verifies = [&](const std::string& name) {
    GSocketConnectable* identity = g_network_address_new(name.c_str(), static_cast<guint16>(port));
    GError* error = nullptr;
    const GTlsCertificateFlags verdict =
        g_tls_database_verify_chain(database_, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity,
                                    nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
    g_object_unref(identity);
    const bool trusted = error == nullptr && verdict == 0;
    if (error != nullptr) g_error_free(error);
    return trusted;
  };
  if (!verifies(host)) return false;

  // Allowed for every name it is good for, as trusting its CA would: a first
  // load that fails and starts again is the engine's only notice, and when it
  // navigates across sites it sometimes reports that failure as a plain
  // cancellation instead, leaving nothing to take over.
  std::vector<std::string> names{host};
  if (GPtrArray* dns = g_tls_certificate_get_dns_names(certificate)) {
    for (guint i = 0; i < dns->len; ++i) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(static_cast<GBytes*>(dns->pdata[i]), &size));
      names.emplace_back(data, size);
    }
    g_ptr_array_unref(dns);
  }
  if (GPtrArray* ips = g_tls_certificate_get_ip_addresses(certificate)) {
    for (guint i = 0; i < ips->len; ++i) {
      gchar* text = g_inet_address_to_string(static_cast<GInetAddress*>(ips->pdata[i]));
      names.emplace_back(text);
      g_free(text);
    }
    g_ptr_array_unref(ips);
  }
  for (const std::string& name : names) {
    if (allowed_.contains({name, pem}) || (name != host && !verifies(name))) continue;
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, name.c_str());
    allowed_.emplace(name, pem);
  }
  // The permission travels to the network process on its own; a load started
  // at once can overtake it and fail again.
  reloadAfterPendingMessages(context, view, failingUri);
  return true;
}

bool ExtraCaTakeover::takeOverCancelledLoad(WebKitWebContext* context, WebKitWebView* view, const char* failingUri) {
  if (failingUri == nullptr || !g_str_has_prefix(failingUri, "https://")) return false;
  constexpr int kRetriesPerAddress = 3;
  if (++cancellationRetries_[failingUri] > kRetriesPerAddress) return false;
  reloadAfterPendingMessages(context, view, failingUri);
  return true;
}

}  // namespace zelvor::gtk
