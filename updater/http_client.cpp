#include "updater/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <sstream>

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
  std::ifstream in(path, std::ios::binary);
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

  HttpResponseHead head;  // headers of the response currently arriving
  std::size_t headerLines = 0;
  bool headDelivered = false;
  bool stoppedByCaller = false;
  bool tooManyHeaders = false;
  bool outOfMemory = false;

  // False when the caller declined the body.
  bool deliverHead() {
    headDelivered = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    if (!(*onHead)(head)) {
      stoppedByCaller = true;
      return false;
    }
    return true;
  }
};

// libcurl reports every response of a redirect chain (and any 1xx) through
// here; only the last block belongs to the response the caller sees.
std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    t->head.headers.clear();
    t->headerLines = 0;
    return length;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;  // the blank line ending a block
  if (++t->headerLines > t->settings->maxResponseHeaders) {
    t->tooManyHeaders = true;
    return 0;
  }
  try {
    t->head.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  } catch (const std::bad_alloc&) {
    t->outOfMemory = true;
    return 0;
  }
  return length;
}

std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  // The caller's callbacks may allocate; an exception must not unwind through libcurl.
  try {
    if (!t->headDelivered && !t->deliverHead()) return 0;
    for (std::size_t offset = 0; offset < length; offset += HttpClient::kReadBufferSize)
      (*t->onBody)(std::string_view(data + offset, std::min(HttpClient::kReadBufferSize, length - offset)));
  } catch (const std::bad_alloc&) {
    t->outOfMemory = true;
    return 0;
  }
  return length;
}

std::string headerLine(const HttpHeader& h) {
  // libcurl drops "Name:" with an empty value unless it is written "Name;".
  return h.second.empty() ? h.first + ";" : h.first + ": " + h.second;
}

}  // namespace

bool headerNameEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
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
  return HttpClient(std::move(settings), std::move(bundle));
}

std::expected<HttpResponseHead, HttpFailure> HttpClient::get(const Url& url, const std::vector<HttpHeader>& headers,
                                                             const OnHead& onHead, const OnBody& onBody) const {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(HttpFailure{HttpFailure::Stage::NoResponse, "cannot create an HTTP request"});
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
      return std::unexpected(HttpFailure{HttpFailure::Stage::NoResponse, "cannot build the request headers"});
  }
  if (!append("Connection: close"))
    return std::unexpected(HttpFailure{HttpFailure::Stage::NoResponse, "cannot build the request headers"});

  Transfer transfer;
  transfer.easy = c;
  transfer.settings = &settings_;
  transfer.onHead = &onHead;
  transfer.onBody = &onBody;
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
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Nor may a redirect take an https request to plain http, where anyone on
  // the way could read or change the answer.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, url.scheme() == "https" ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, settings_.maxRedirects);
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
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBodyData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  CURLcode rc = curl_easy_perform(c);
  if (transfer.stoppedByCaller) return std::move(transfer.head);

  auto detail = [&] { return errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(rc)); };
  if (transfer.outOfMemory)
    return std::unexpected(HttpFailure{
        transfer.headDelivered ? HttpFailure::Stage::Body : HttpFailure::Stage::NoResponse, "out of memory"});
  if (transfer.tooManyHeaders)
    return std::unexpected(HttpFailure{HttpFailure::Stage::NoResponse,
                                       "error sending request for url (" + url.text() + "): more than " +
                                           std::to_string(settings_.maxResponseHeaders) + " response headers"});
  if (rc != CURLE_OK) {
    if (transfer.headDelivered)
      return std::unexpected(HttpFailure{HttpFailure::Stage::Body, "error reading response body: " + detail()});
    return std::unexpected(
        HttpFailure{HttpFailure::Stage::NoResponse, "error sending request for url (" + url.text() + "): " + detail()});
  }
  if (!transfer.headDelivered) {
    // An empty body never reached the write callback.
    try {
      transfer.deliverHead();
    } catch (const std::bad_alloc&) {
      return std::unexpected(HttpFailure{HttpFailure::Stage::Body, "out of memory"});
    }
  }
  return std::move(transfer.head);
}

}  // namespace zelvor::updater
