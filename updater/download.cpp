#include "updater/download.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "shell/memory_hints.hpp"

namespace zelvor::updater {
namespace {

// Returns null for a number outside the table; statusText supplies the substitute text.
const char* reasonPhrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return nullptr;
  }
}

// A server may announce any length; memory is reserved only up to this much
// and grows past it as the bytes actually arrive.
constexpr std::uint64_t kMaxReserve = std::uint64_t{256} << 20;

}  // namespace

std::string statusText(long status) {
  const char* phrase = reasonPhrase(status);
  return std::to_string(status) + " " + (phrase != nullptr ? phrase : "<unknown status code>");
}

UpdateError networkStatusError(long status) {
  return {UpdateErrorKind::Network, "Network error: Download request failed with status: " + statusText(status)};
}

// The digit test refuses signs, spaces and lists such as "5, 5". A number past
// 18446744073709551615 makes from_chars report out of range, so the length counts as unknown
// instead of wrapping round.
std::optional<std::uint64_t> parseContentLength(std::string_view value) {
  if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

UpdateResult<std::string> downloadPackage(const AvailableUpdate& update, const OnChunk& onChunk,
                                          const OnDownloaded& onDownloaded, const HttpClientSettings& client,
                                          std::uint64_t maxPackageBytes, const OnPieceBytes& onPieceBytes) {
  // The check's headers first, then the two the download always sets itself.
  std::vector<HttpHeader> headers;
  for (const auto& h : update.headers)
    if (!headerNameEquals(h.first, "Accept") && !headerNameEquals(h.first, "User-Agent")) headers.push_back(h);
  headers.emplace_back("Accept", "application/octet-stream");
  headers.emplace_back("User-Agent", "host/updater");

  // `downloadUrl` is already a parsed absolute URL; it is not parsed a second time here.
  auto http = HttpClient::create(client);
  if (!http) return std::unexpected(hostApiError(http.error().text));

  std::string package;
  std::optional<std::uint64_t> total;
  std::optional<long> badStatus;
  auto head = http->get(
      update.downloadUrl, headers, maxPackageBytes,
      [&](const HttpResponseHead& h) {
        if (h.status < 200 || h.status > 299) {
          badStatus = h.status;
          return false;
        }
        if (auto length = h.header("Content-Length")) total = parseContentLength(*length);
        if (total) {
          package.reserve(static_cast<std::size_t>(std::min(*total, kMaxReserve)));
          adviseLargeSequentialFill(package.data(), package.capacity());
        }
        return true;
      },
      [&](std::string_view piece) {
        if (onChunk) onChunk(piece.size(), total);
        package.append(piece);
        if (onPieceBytes) onPieceBytes(piece);
      });
  if (!head) {
    // A package too large to take stops the step at once, as no response does;
    // only a failed read of an accepted body is the operating system's.
    if (head.error().stage == HttpFailure::Stage::Body) return std::unexpected(ioError(head.error().description));
    return std::unexpected(hostApiError(head.error().description));
  }
  if (badStatus) return std::unexpected(networkStatusError(*badStatus));
  if (onDownloaded) onDownloaded();
  return package;
}

}  // namespace zelvor::updater
