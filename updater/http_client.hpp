// The updater's HTTP client: one set of settings for every request of the
// updater (check and download), a blocking GET that streams the body in
// pieces of at most kReadBufferSize bytes, up to a size the request names. Certificate checks are always on,
// through a proxy too (HTTPS goes through a CONNECT tunnel). Every request
// and every redirect hop asks the system which proxy serves it, as the web
// view does for the portal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/app_definition.hpp"
#include "shell/error.hpp"
#include "shell/proxy_resolver.hpp"
#include "shell/url.hpp"

namespace zelvor::updater {

using HttpHeader = std::pair<std::string, std::string>;

// One connection attempt of a request: the URL of this hop, the route taken
// ("direct" or the proxy URL without credentials) and why it failed, if it did.
struct HttpAttempt {
  std::string url;
  std::string route;
  std::optional<std::string> failure;
};

struct HttpClientSettings {
  long connectTimeoutSeconds = 30;
  // Per read: a transfer that moves less than one byte a second for this long fails.
  long readTimeoutSeconds = 30;
  long maxRedirects = 5;
  std::size_t maxResponseHeaders = 100;
  // Where the system's trusted roots live; empty means the TLS library's default.
  std::string systemCaFile;
  // Test and demo builds: a PEM file trusted in addition to the system store.
  std::string extraCaFile;
  // Which proxy serves each URL; the platform's own answer when not set.
  std::shared_ptr<const ProxyResolver> proxies;
  // Told about every connection attempt, on the requesting thread.
  std::function<void(const HttpAttempt&)> onAttempt;

  static HttpClientSettings forUpdater(const UpdaterSettings& updater);
};

struct HttpResponseHead {
  long status = 0;
  std::vector<HttpHeader> headers;  // the final response's, in arrival order, values trimmed

  // First header of that name (case-insensitive).
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpFailure {
  enum class Stage {
    NoResponse,  // nothing usable arrived: resolution, connection, TLS, time-out, redirects, headers
    Body,        // the head arrived but reading or decoding the body failed
    TooLarge,    // the head announced, or the decoded body reached, more than the request allows
  };
  Stage stage;
  std::string description;
};

class HttpClient {
 public:
  static constexpr std::size_t kReadBufferSize = 16384;
  static constexpr std::uint64_t kNoBodyLimit = UINT64_MAX;

  // Fails only when a configured CA file cannot be read.
  static Result<HttpClient> create(HttpClientSettings settings);

  // Called once with the final response's head; false stops the transfer
  // without reading the body (which is then not a failure).
  using OnHead = std::function<bool(const HttpResponseHead&)>;
  // Each piece holds 1 to kReadBufferSize bytes of the decoded body.
  using OnBody = std::function<void(std::string_view piece)>;

  // Blocks the calling thread (a task-runner worker, never the UI thread)
  // until the body is complete. A request without a "User-Agent" header
  // carries the client's own default one. The routes the system names are
  // tried in order; a direct connection only where it names one. When no
  // route connects, the request fails as an unreachable server does.
  //
  // No answer may hold more than `maxBodyBytes` decoded bytes: a body the
  // caller accepted whose "Content-Length" says more is refused before any
  // of it is read, and one that grows past the limit (a small compressed
  // answer that decodes to far more, an endless stream) as soon as it does.
  // Either is a TooLarge failure; `onBody` never sees the byte past the limit.
  [[nodiscard]] std::expected<HttpResponseHead, HttpFailure> get(const Url& url, const std::vector<HttpHeader>& headers,
                                                                 std::uint64_t maxBodyBytes, const OnHead& onHead,
                                                                 const OnBody& onBody) const;

  // The user agent sent where a request sets none.
  static std::string defaultUserAgent();

 private:
  HttpClient(HttpClientSettings settings, std::shared_ptr<const std::string> caBundle)
      : settings_(std::move(settings)), caBundle_(std::move(caBundle)) {}

  struct Hop;
  // One connection attempt; `protocols` are those libcurl may use for it.
  Hop fetchOnce(const Url& url, const char* protocols, const std::string& route, const std::vector<HttpHeader>& headers,
                std::uint64_t maxBodyBytes, const OnHead& onHead, const OnBody& onBody) const;

  HttpClientSettings settings_;
  // System roots plus the extra CA, when an extra CA is configured.
  std::shared_ptr<const std::string> caBundle_;
};

bool headerNameEquals(std::string_view a, std::string_view b);

// "4 MiB", "1 GiB", "1500 bytes": a size limit as the failure texts name it.
std::string byteSizeText(std::uint64_t bytes);

}  // namespace zelvor::updater
