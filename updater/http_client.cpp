#include "updater/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <sstream>

#include "shell/utf8_path.hpp"

namespace zelvor::updater {
namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

void ensureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

Result<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  if (!in) return fail("cannot open " + path);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return fail("cannot read " + path);
  return std::move(content).str();
}

// The state one transfer shares with libcurl's callbacks; lives on the
// calling worker's stack for the duration of curl_easy_perform.
struct Transfer {
  CURL* easy = nullptr;
  const HttpClientSettings* settings = nullptr;
  const HttpClient::OnHead* onHead = nullptr;
  const HttpClient::OnBody* onBody = nullptr;

  std::uint64_t maxBodyBytes = HttpClient::kNoBodyLimit;

  HttpResponseHead head;  // headers of the response currently arriving
  std::size_t headerLines = 0;
  std::uint64_t bodyBytes = 0;  // decoded bytes handed to the caller so far
  bool headDelivered = false;
  bool stoppedByCaller = false;
  bool tooManyHeaders = false;
  bool tooLarge = false;
  bool outOfMemory = false;
  // What a caller's callback threw: it must not unwind through libcurl's C
  // frames, so it is held here and thrown again once the transfer is over.
  std::exception_ptr callbackFault;
  bool redirected = false;  // a redirect arrived: its body is not read, the caller never sees it

  // False when the caller declined the body or the response is a redirect.
  bool deliverHead() {
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    // Redirects are followed hop by hop so that each new host gets its own
    // proxy answer; libcurl would reuse the first hop's proxy for all of them.
    if (head.status >= 300 && head.status <= 399 && head.status != 304 && head.header("Location")) {
      redirected = true;
      return false;
    }
    headDelivered = true;
    if (!(*onHead)(head)) {
      stoppedByCaller = true;
      return false;
    }
    return true;
  }

  // The head delivered, and the caller accepts the body: false when the
  // body's announced length is past the limit.
  bool deliverHeadWithinLimit() {
    if (!deliverHead()) return false;
    if (auto announced = head.header("Content-Length")) {
      std::uint64_t n = 0;
      auto [end, ec] = std::from_chars(announced->data(), announced->data() + announced->size(), n);
      // A length too long for 64 bits is past any limit too.
      const bool digits = !announced->empty() && end == announced->data() + announced->size();
      if (digits && (ec == std::errc::result_out_of_range || (ec == std::errc() && n > maxBodyBytes))) {
        tooLarge = true;
        return false;
      }
    }
    return true;
  }

  // The blank line after a block of headers. A final response's head goes to
  // the caller here, before a byte of its body is read, so that an announced
  // length past the limit is refused even when the body never comes.
  bool headEnded() {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return true;  // an interim 1xx block: the final one follows
    // A redirect's head is read once its transfer ends, as libcurl has then
    // resolved the location it names.
    if (status >= 300 && status <= 399 && status != 304 && head.header("Location")) return true;
    return deliverHeadWithinLimit();
  }
};

// libcurl is C: nothing may unwind through its callbacks. Running out of
// memory ends the transfer as such; any other exception ends it too and is
// thrown again once the transfer has returned.
template <typename Body>
std::size_t withoutUnwinding(Transfer* t, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    t->outOfMemory = true;
  } catch (...) {  // thrown again after the transfer
    t->callbackFault = std::current_exception();
  }
  return 0;
}

// libcurl reports every response of a redirect chain (and any 1xx) through
// here; only the last block belongs to the response the caller sees.
std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  std::string_view line(data, length);
  if (t->headDelivered) return length;  // the trailers of a chunked body
  if (line.starts_with("HTTP/")) {
    t->head.headers.clear();
    t->headerLines = 0;
    return length;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) {
    if (!trim(line).empty()) return length;
    return withoutUnwinding(t, [&] { return t->headEnded() ? length : 0; });
  }
  if (++t->headerLines > t->settings->maxResponseHeaders) {
    t->tooManyHeaders = true;
    return 0;
  }
  return withoutUnwinding(t, [&] {
    t->head.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    return length;
  });
}

std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  // The caller's callbacks may allocate and throw.
  return withoutUnwinding(t, [&]() -> std::size_t {
    if (t->redirected) return 0;
    if (!t->headDelivered && !t->deliverHeadWithinLimit()) return 0;
    if (length > t->maxBodyBytes - t->bodyBytes) {
      t->tooLarge = true;
      return 0;
    }
    t->bodyBytes += length;
    for (std::size_t offset = 0; offset < length; offset += HttpClient::kReadBufferSize)
      (*t->onBody)(std::string_view(data + offset, std::min(HttpClient::kReadBufferSize, length - offset)));
    return length;
  });
}

// libcurl's name for the proxy protocols the system may name; none for an
// unknown one. socks5 lets the proxy resolve the host, as the web engine does.
std::optional<std::string> curlProxyUrl(std::string_view route) {
  for (std::string_view scheme : {"http://", "https://", "socks4://", "socks4a://"})
    if (route.starts_with(scheme)) return std::string(route);
  if (route.starts_with("socks5://")) return "socks5h://" + std::string(route.substr(9));
  return std::nullopt;
}

HttpFailure noResponse(const Url& url, std::string_view detail) {
  return HttpFailure{HttpFailure::Stage::NoResponse,
                     "error sending request for url (" + url.text() + "): " + std::string(detail)};
}

std::string headerLine(const HttpHeader& h) {
  // libcurl drops "Name:" with an empty value unless it is written "Name;".
  return h.second.empty() ? h.first + ";" : h.first + ": " + h.second;
}

}  // namespace

std::string byteSizeText(std::uint64_t bytes) {
  for (const auto& [shift, unit] : {std::pair{30, " GiB"}, std::pair{20, " MiB"}, std::pair{10, " KiB"}}) {
    const std::uint64_t size = std::uint64_t{1} << shift;
    if (bytes >= size && bytes % size == 0) return std::to_string(bytes / size) + unit;
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

bool headerNameEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::optional<std::string_view> HttpResponseHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (headerNameEquals(key, name)) return value;
  return std::nullopt;
}

HttpClientSettings HttpClientSettings::forUpdater(const UpdaterSettings& updater) {
  HttpClientSettings s;
  s.extraCaFile = updater.extraCaFile;
  s.readTimeoutSeconds = updater.readTimeoutSeconds;
  s.proxies = systemProxyResolver();
  return s;
}

std::string HttpClient::defaultUserAgent() {
  ensureCurlInitialised();
  return std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;
}

Result<HttpClient> HttpClient::create(HttpClientSettings settings) {
  ensureCurlInitialised();
  std::shared_ptr<const std::string> bundle;
  if (!settings.extraCaFile.empty() || !settings.systemCaFile.empty()) {
    // The extra CA joins the system roots, never replaces them: the blob
    // holds both, whatever the TLS backend does with its default file.
    std::string pem;
    std::string systemFile = settings.systemCaFile;
    if (systemFile.empty()) {
      const char* compiledIn = curl_version_info(CURLVERSION_NOW)->cainfo;
      if (compiledIn != nullptr) systemFile = compiledIn;
    }
    if (!systemFile.empty()) {
      auto system = readWholeFile(systemFile);
      if (!system) return std::unexpected(system.error().chainedUnder("system certificate store"));
      pem = std::move(*system);
    }
    if (!settings.extraCaFile.empty()) {
      auto extra = readWholeFile(settings.extraCaFile);
      if (!extra) return std::unexpected(extra.error().chainedUnder("extra CA certificate"));
      pem += "\n";
      pem += *extra;
    }
    bundle = std::make_shared<const std::string>(std::move(pem));
  }
  if (!settings.proxies) settings.proxies = systemProxyResolver();
  return HttpClient(std::move(settings), std::move(bundle));
}

struct HttpClient::Hop {
  Hop(std::expected<HttpResponseHead, HttpFailure> o, std::optional<Url> r = std::nullopt)
      : outcome(std::move(o)), redirectTo(std::move(r)) {}

  std::expected<HttpResponseHead, HttpFailure> outcome;
  std::optional<Url> redirectTo;  // set when the response was a redirect (and outcome then holds its head)
};

std::expected<HttpResponseHead, HttpFailure> HttpClient::get(const Url& url, const std::vector<HttpHeader>& headers,
                                                             std::uint64_t maxBodyBytes, const OnHead& onHead,
                                                             const OnBody& onBody) const {
  // Nor may a redirect take an https request to plain http, where anyone on
  // the way could read or change the answer.
  const char* protocols = url.scheme() == "https" ? "https" : "http,https";
  Url current = url;
  for (long redirects = 0;; ++redirects) {
    auto routes = settings_.proxies->routesFor(current.text());
    if (routes && routes->empty()) routes = fail("the system named no route for " + current.text());
    if (!routes) {
      if (settings_.onAttempt) settings_.onAttempt(HttpAttempt{current.text(), "none", routes.error().text});
      return std::unexpected(noResponse(current, routes.error().text));
    }
    std::optional<Hop> hop;
    for (const std::string& route : *routes) {
      hop = fetchOnce(current, protocols, route, headers, maxBodyBytes, onHead, onBody);
      const bool connected = hop->outcome.has_value() || hop->outcome.error().stage != HttpFailure::Stage::NoResponse;
      if (settings_.onAttempt)
        settings_.onAttempt(HttpAttempt{current.text(), route == kDirectRoute ? "direct" : routeForDisplay(route),
                                        connected ? std::nullopt : std::optional(hop->outcome.error().description)});
      // Another route is worth trying only when this one gave no response at all.
      if (connected) break;
    }
    if (!hop->outcome || !hop->redirectTo) return std::move(hop->outcome);
    if (redirects == settings_.maxRedirects)
      return std::unexpected(
          noResponse(current, "Maximum (" + std::to_string(settings_.maxRedirects) + ") redirects followed"));
    current = std::move(*hop->redirectTo);
  }
}

HttpClient::Hop HttpClient::fetchOnce(const Url& url, const char* protocols, const std::string& route,
                                      const std::vector<HttpHeader>& headers, std::uint64_t maxBodyBytes,
                                      const OnHead& onHead, const OnBody& onBody) const {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return {std::unexpected(HttpFailure{HttpFailure::Stage::NoResponse, "cannot create an HTTP request"})};
  CURL* c = easy.get();

  std::unique_ptr<curl_slist, SlistDeleter> list;
  bool hasUserAgent = false;
  auto append = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown != nullptr) {
      (void)list.release();
      list.reset(grown);
    }
    return grown != nullptr;
  };
  for (const auto& h : headers) {
    hasUserAgent = hasUserAgent || headerNameEquals(h.first, "User-Agent");
    if (!append(headerLine(h)))
      return {std::unexpected(HttpFailure{HttpFailure::Stage::NoResponse, "cannot build the request headers"})};
  }
  if (!append("Connection: close"))
    return {std::unexpected(HttpFailure{HttpFailure::Stage::NoResponse, "cannot build the request headers"})};

  // Always set, never left to libcurl: its own reading of the proxy
  // environment variables could take another road than the system's answer.
  std::string proxy;
  if (route != kDirectRoute) {
    auto known = curlProxyUrl(route);
    if (!known) return {std::unexpected(noResponse(url, "unsupported proxy " + routeForDisplay(route)))};
    proxy = std::move(*known);
  }

  Transfer transfer;
  transfer.easy = c;
  transfer.settings = &settings_;
  transfer.onHead = &onHead;
  transfer.onBody = &onBody;
  transfer.maxBodyBytes = maxBodyBytes;
  char errorText[CURL_ERROR_SIZE] = {};
  const std::string defaultAgent = defaultUserAgent();

  curl_easy_setopt(c, CURLOPT_URL, url.text().c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM-based resolver time-outs
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  if (!hasUserAgent) curl_easy_setopt(c, CURLOPT_USERAGENT, defaultAgent.c_str());
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  // A download URL comes from the server's answer: it must not reach files or other protocols.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());  // "" is a direct connection
  curl_easy_setopt(c, CURLOPT_NOPROXY, "");           // and no host escapes a named proxy
  // The proxy's answer to CONNECT is no head of the response.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings_.connectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 0L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, settings_.readTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kReadBufferSize));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (caBundle_) {
    curl_blob blob{const_cast<char*>(caBundle_->data()), caBundle_->size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(c, CURLOPT_PROXY_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBodyData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  CURLcode rc = curl_easy_perform(c);
  if (transfer.callbackFault) std::rethrow_exception(transfer.callbackFault);
  if (transfer.stoppedByCaller) return {std::move(transfer.head)};

  auto detail = [&] { return errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(rc)); };
  if (transfer.outOfMemory)
    return {std::unexpected(HttpFailure{
        transfer.headDelivered ? HttpFailure::Stage::Body : HttpFailure::Stage::NoResponse, "out of memory"})};
  if (transfer.tooLarge)
    return {std::unexpected(
        HttpFailure{HttpFailure::Stage::TooLarge, "the answer is larger than " + byteSizeText(maxBodyBytes)})};
  if (transfer.tooManyHeaders)
    return {std::unexpected(
        noResponse(url, "more than " + std::to_string(settings_.maxResponseHeaders) + " response headers"))};
  if (rc != CURLE_OK && !transfer.redirected) {
    if (transfer.headDelivered)
      return {std::unexpected(HttpFailure{HttpFailure::Stage::Body, "error reading response body: " + detail()})};
    return {std::unexpected(noResponse(url, detail()))};
  }
  if (!transfer.headDelivered && !transfer.redirected) {
    // An empty body never reached the write callback.
    try {
      transfer.deliverHead();
    } catch (const std::bad_alloc&) {
      return {std::unexpected(HttpFailure{HttpFailure::Stage::Body, "out of memory"})};
    }
  }
  if (transfer.redirected) {
    // libcurl resolves the Location against this hop's URL even when it does not follow it.
    char* next = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
    auto target = next != nullptr ? Url::parse(next) : fail("the redirect names no usable location");
    if (!target) return {std::unexpected(noResponse(url, "bad redirect: " + target.error().text))};
    return {std::move(transfer.head), std::move(*target)};
  }
  return {std::move(transfer.head)};
}

}  // namespace zelvor::updater
