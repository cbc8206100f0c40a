#include "updater/update_check.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "shell/process_launcher.hpp"
#include "updater/release.hpp"

namespace zelvor::updater {
namespace {

void appendReplacementCharacter(std::string& out) { out += "\xEF\xBF\xBD"; }

// UTF-8 with each maximal invalid subpart replaced by one U+FFFD (the
// Unicode "substitution of maximal subparts" practice).
std::string utf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) low = 0xA0;   // no overlong forms
      if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      appendReplacementCharacter(out);
      ++i;
      continue;
    }
    std::size_t taken = 1;
    bool complete = true;
    for (std::size_t k = 0; k < need; ++k) {
      if (i + taken >= bytes.size()) {
        complete = false;
        break;
      }
      auto c = static_cast<unsigned char>(bytes[i + taken]);
      unsigned char lo = k == 0 ? low : 0x80, hi = k == 0 ? high : 0xBF;
      if (c < lo || c > hi) {
        complete = false;
        break;
      }
      ++taken;
    }
    if (complete)
      out.append(bytes.substr(i, taken));
    else
      appendReplacementCharacter(out);
    i += taken;
  }
  return out;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// Our own words for the JSON reader's faults; the reader's exception text
// is only used to tell the kinds apart.
std::string jsonFaultDescription(std::string_view readerText, bool atEnd) {
  auto detail = readerText.substr(std::min(readerText.size(), readerText.find(" - ") + 3));
  auto has = [&](std::string_view s) { return detail.find(s) != std::string_view::npos; };
  if (atEnd) {
    if (has("invalid string")) return "EOF while parsing a string";
    if (readerText.find("while parsing object") != std::string_view::npos) return "EOF while parsing an object";
    if (readerText.find("while parsing array") != std::string_view::npos) return "EOF while parsing a list";
    return "EOF while parsing a value";
  }
  if (has("expected end of input")) return "trailing characters";
  if (has("expected ':'")) return "expected `:`";
  if (has("expected '}'")) return "expected `,` or `}`";
  if (has("expected ']'")) return "expected `,` or `]`";
  if (has("expected string literal")) return "key must be a string";
  if (has("invalid string")) return "invalid string";
  if (has("invalid number")) return "invalid number";
  return "expected value";
}

// 1-based line; column counts the bytes of the line up to and including the
// offending one (at the end of input: the bytes of the last line).
std::string position(std::string_view body, std::size_t index, bool atEnd) {
  std::size_t line = 1 + static_cast<std::size_t>(std::count(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(index), '\n'));
  auto lastBreak = body.substr(0, index).rfind('\n');
  std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
  std::size_t column = index - lineStart + (atEnd ? 0 : 1);
  return "line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

std::string decodeEndpointText(std::string_view stored) { return utf8Lossy(percentDecode(stored)); }

std::string fillEndpointPlaceholders(std::string text, const SemVer& currentVersion) {
  replaceAll(text, "{{current_version}}", currentVersion.text());
  replaceAll(text, "{{target}}", kUpdateTarget);
  replaceAll(text, "{{arch}}", kUpdateArch);
  return text;
}

Result<nlohmann::json> parseJsonBody(std::string_view body) {
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& e) {
    // e.byte is 1-based and points one past the end when the input ran out.
    std::size_t index = e.byte == 0 ? 0 : e.byte - 1;
    bool atEnd = index >= body.size();
    index = std::min(index, body.size());
    return fail(jsonFaultDescription(e.what(), atEnd) + " at " + position(body, index, atEnd));
  } catch (const nlohmann::json::out_of_range&) {
    // A number beyond the range of a double (1e400): the reader throws this
    // instead of a parse error, and it carries no position.
    return fail("number out of range");
  }
}

UpdateResult<AvailableUpdate> runCheck(const UpdaterSettings& settings, const SemVer& currentVersion) {
  if (!settings.endpoints || settings.endpoints->empty()) return std::unexpected(setupError());
  // A check that cannot name the running executable could not install what it finds.
  if (auto self = process::currentExecutablePath(); !self) return std::unexpected(ioError(self.error().text));

  auto client = HttpClient::create(HttpClientSettings::forUpdater(settings));
  if (!client) return std::unexpected(hostApiError(client.error().text));

  // Extra configured headers would go first; this system has none.
  const std::vector<HttpHeader> headers = {{"Accept", "application/json"}};

  std::optional<UpdateRelease> release;
  std::optional<UpdateError> remembered;
  for (const Url& endpoint : *settings.endpoints) {
    auto requestText = fillEndpointPlaceholders(decodeEndpointText(endpoint.text()), currentVersion);
    auto requestUrl = Url::parse(requestText);
    if (!requestUrl) return std::unexpected(hostApiError(requestUrl.error().text));

    std::optional<UpdateError> stop;
    bool nextEndpoint = false;
    std::string body;
    auto head = client->get(
        *requestUrl, headers,
        [&](const HttpResponseHead& h) {
          if (h.status == 204) {
            stop = upToDateError();
            return false;
          }
          if (h.status < 200 || h.status > 299) {
            nextEndpoint = true;
            return false;
          }
          if (auto length = h.header("Content-Length")) {
            std::uint64_t n = 0;
            auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
            if (ec == std::errc() && end == length->data() + length->size())
              body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, std::uint64_t{1} << 24)));
          }
          return true;
        },
        [&body](std::string_view piece) { body.append(piece); });
    if (!head) {
      if (head.error().stage == HttpFailure::Stage::NoResponse) continue;  // not remembered
      return std::unexpected(hostApiError("Network Error: " + head.error().description));
    }
    if (stop) return std::unexpected(*stop);
    if (nextEndpoint) continue;

    auto json = parseJsonBody(body);
    if (!json) return std::unexpected(hostApiError("Network Error: Json Error: " + json.error().text));
    auto parsed = parseRelease(*json);
    if (!parsed) {
      remembered = parsed.error();
      continue;
    }
    remembered.reset();
    release = std::move(*parsed);
    break;
  }

  if (remembered) return std::unexpected(*remembered);
  if (!release) return std::unexpected(releaseNotFoundError());

  AvailableUpdate update;
  update.shouldUpdate = releaseIsNewer(release->version, currentVersion);
  // Looked up whether or not the offer is newer: a description that does not
  // serve this platform is a fault of the server either way.
  const ReleasePlatformEntry* entry = release->entryFor(kPlatformKey);
  if (entry == nullptr) return std::unexpected(platformNotFoundError(kPlatformKey));
  update.version = release->version.text();
  update.currentVersion = currentVersion;
  update.date = release->pubDate;
  update.body = release->notes;
  update.downloadUrl = entry->url;
  update.signature = entry->signature;
  update.withElevatedTask = entry->withElevatedTask;
  for (const auto& h : headers)
    if (!headerNameEquals(h.first, "Accept")) update.headers.push_back(h);
  return update;
}

}  // namespace zelvor::updater
