#include "platform/gtk/web_profile.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "shell/host_scheme.hpp"

namespace zelvor::gtk {
namespace {

constexpr char kSchemeHandlersKey[] = "zelvor-scheme-handlers";

struct Store {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<WebProfile>> byFolder;
};

Store& store() {
  static Store* s = new Store;  // lives as long as the web processes it owns
  return *s;
}

// The engine wants language tags ("de-CH"); GLib lists locale names
// ("de_CH.UTF-8", "de_CH", "de", "C"). The first plain one is the user's.
std::vector<std::string> userLanguages() {
  std::vector<std::string> out;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    std::string n(*name);
    if (n == "C" || n == "POSIX" || n.find_first_of(".@") != std::string::npos) continue;
    for (char& c : n)
      if (c == '_') c = '-';
    out.push_back(std::move(n));
    break;
  }
  return out;
}

void answerSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* scheme = webkit_uri_scheme_request_get_scheme(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto* handlers = view != nullptr ? static_cast<const std::map<std::string, SchemeHandler>*>(
                                               g_object_get_data(G_OBJECT(view), kSchemeHandlersKey))
                                         : nullptr;
  Result<SchemeResponse> answer = fail("no handler for this scheme in this window");
  if (handlers != nullptr) {
    if (auto found = handlers->find(scheme); found != handlers->end()) {
      // The engine already uses the scheme's own form here; the conversion
      // matters only where an engine sees the https sub-host form.
      const std::string url = engineUrlToHostScheme(scheme, webkit_uri_scheme_request_get_uri(request));
      answer = found->second(SchemeRequest{url});
    }
  }
  if (!answer) {
    // The Windows engine then tries the https address itself, which has no
    // server; failing the request here ends the same way.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(answer->body.data(), answer->body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer->body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer->status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer->headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

Result<WebProfile*> WebProfile::forFolder(const std::string& folder, const std::string& extraCaFile) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  if (auto found = s.byFolder.find(folder); found != s.byFolder.end()) return found->second.get();

  std::unique_ptr<WebProfile> profile(new WebProfile);
  if (!extraCaFile.empty()) {
    auto extraCa = ExtraCaTakeover::fromFile(extraCaFile);
    if (!extraCa) return std::unexpected(extraCa.error());
    profile->extraCa_ = std::move(*extraCa);
  }

  const std::string cache = (std::filesystem::path(folder) / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", folder.c_str(),
                                                                   "base-cache-directory", cache.c_str(), nullptr);
  // Without a persistent store the engine keeps cookies in memory only.
  const std::string cookies = (std::filesystem::path(folder) / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  profile->context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  std::vector<std::string> languages = userLanguages();
  if (!languages.empty()) {
    const gchar* list[] = {languages.front().c_str(), nullptr};
    webkit_web_context_set_preferred_languages(profile->context_, list);
  }

  WebProfile* raw = profile.get();
  s.byFolder.emplace(folder, std::move(profile));
  return raw;
}

WebProfile::~WebProfile() {
  if (context_ != nullptr) g_object_unref(context_);
}

void WebProfile::registerScheme(const std::string& scheme) {
  if (!schemes_.insert(scheme).second) return;
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &answerSchemeRequest, nullptr, nullptr);
  // The Windows engine serves the scheme as an https sub-host: a secure
  // context that pages may fetch from with CORS.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void WebProfile::attachSchemeHandlers(WebKitWebView* view, const std::map<std::string, SchemeHandler>* handlers) {
  g_object_set_data(G_OBJECT(view), kSchemeHandlersKey, const_cast<std::map<std::string, SchemeHandler>*>(handlers));
}

bool WebProfile::hasSchemeHandlers(WebKitWebView* view) {
  return g_object_get_data(G_OBJECT(view), kSchemeHandlersKey) != nullptr;
}

bool WebProfile::takeOverTlsFailure(WebKitWebView* view, const char* failingUri, GTlsCertificate* certificate,
                                    unsigned errors) {
  return extraCa_ && extraCa_->takeOverTlsFailure(context_, view, failingUri, certificate, errors);
}

bool WebProfile::takeOverCancelledLoad(WebKitWebView* view, const char* failingUri) {
  return extraCa_ && extraCa_->takeOverCancelledLoad(context_, view, failingUri);
}

}  // namespace zelvor::gtk
