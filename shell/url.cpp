/*
 * Splits absolute URLs into parts and a normalised text, resolves relative ones and compares
 * origins. The scheme prefix decides the path: text with "//" after it goes through libcurl's URL
 * parser, and the rest is kept as an opaque URL. Joining ends in the same parse, so a resolved URL
 * has the same normal form as one parsed directly. Failures come back as errors, and a Url is
 * handed out only once its parts are filled.
 */
#include "shell/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace zelvor {
namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};

// The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
// which would be undefined. The length never changes, and parseOnce relies on that.
std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A part the URL lacks gives nullopt rather than an error. libcurl allocates the string, so it
// must go back through curl_free after the copy.
std::optional<std::string> part(CURLU* u, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(u, which, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, CurlStringDeleter> owned(raw);
  return std::string(raw);
}

bool isSchemeChar(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

// "scheme:" prefix of text, if it has one.
std::optional<std::string> schemeOf(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  // A character no scheme may hold before the colon means there is no scheme: "a/b:c" stops at the
  // slash and stays relative.
  for (std::size_t i = 0; i < colon; ++i)
    if (!isSchemeChar(text[i], i == 0)) return std::nullopt;
  return lower(std::string(text.substr(0, colon)));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decodes in a single pass, so output is not read again: "%2541" becomes "%41", not "A". An escape
// cut short or with a bad digit passes through unchanged, as in "%4g".
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own increment skips the "%".
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

Result<Url> Url::parse(std::string_view text) {
  auto url = parseOnce(text);
  // libcurl decodes a percent-escaped host without reading it again
  // afterwards: "%36" stays "6" where "6" itself becomes "0.0.0.6", and
  // "%7F" becomes a byte no host may hold. One more pass gives every spelling
  // of a URL the same normal form and refuses a host that has none.
  if (url && text.find('%') != std::string_view::npos) return parseOnce(url->text());
  return url;
}

Result<Url> Url::parseOnce(std::string_view text) {
  auto scheme = schemeOf(text);
  if (!scheme) return fail("relative URL without a base");
  Url url;
  // Skips the scheme and its colon; for "mailto:x" this leaves "x".
  std::string_view rest = text.substr(scheme->size() + 1);
  if (!rest.starts_with("//")) {
    // Opaque URL (mailto:, data:, tel:): nothing to normalise but the scheme.
    url.scheme_ = *scheme;
    url.path_ = std::string(rest);
    url.text_ = url.scheme_ + ":" + url.path_;
    return url;
  }
  CurlUrl handle(curl_url());
  if (!handle) return fail("out of memory");
  // libcurl needs a terminated string, which a string_view does not promise.
  const std::string owned(text);
  CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
  // Normalise scheme and host to lower case before the text is taken.
  url.scheme_ = lower(part(handle.get(), CURLUPART_SCHEME).value_or(""));
  url.host_ = lower(part(handle.get(), CURLUPART_HOST).value_or(""));
  // Written back into the handle so that the full text read below carries the lower-case forms
  // too.
  curl_url_set(handle.get(), CURLUPART_SCHEME, url.scheme_.c_str(), CURLU_NON_SUPPORT_SCHEME);
  curl_url_set(handle.get(), CURLUPART_HOST, url.host_.c_str(), 0);
  // Absent unless the URL spells a port out, so port_ stays empty for a default one. Trailing
  // characters or a value above 65535 are refused.
  if (auto port = part(handle.get(), CURLUPART_PORT)) {
    std::uint16_t value = 0;
    auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (ec != std::errc() || end != port->data() + port->size()) return fail("invalid port number");
    url.port_ = value;
  }
  url.path_ = part(handle.get(), CURLUPART_PATH).value_or("/");
  url.text_ = part(handle.get(), CURLUPART_URL).value_or(owned);
  return url;
}

Result<Url> Url::join(std::string_view relative) const {
  if (schemeOf(relative)) return parse(relative);
  CurlUrl handle(curl_url());
  if (!handle) return fail("out of memory");
  if (curl_url_set(handle.get(), CURLUPART_URL, text_.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return fail("base URL cannot be a base");
  const std::string owned(relative);
  CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
  auto joined = part(handle.get(), CURLUPART_URL);
  if (!joined) return fail("cannot resolve relative URL");
  return parse(*joined);
}

std::optional<std::uint16_t> Url::effectivePort() const {
  if (port_) return port_;
  if (scheme_ == "https" || scheme_ == "wss") return 443;
  if (scheme_ == "http" || scheme_ == "ws") return 80;
  return std::nullopt;
}

bool Url::sameOrigin(const Url& other) const {
  return scheme_ == other.scheme_ && host_ == other.host_ && effectivePort() == other.effectivePort();
}

}  // namespace zelvor
