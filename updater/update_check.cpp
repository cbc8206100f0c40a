#include "updater/update_check.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <new>
#include <optional>

#include "shell/process_launcher.hpp"
#include "text/json_fault.hpp"
#include "text/replace_all.hpp"
#include "text/utf8.hpp"
#include "updater/release.hpp"

namespace zelvor::updater {
namespace {

// Our own words for the JSON reader's faults, read from where it stopped.
std::string jsonFaultDescription(std::string_view body, std::size_t bytesRead, bool atEnd) {
  using text::JsonExpectation;
  using text::JsonTokenFault;
  const text::JsonStop stop = text::jsonStopAt(body, bytesRead);
  if (atEnd) {
    // Tested before the switch, so an unfinished string is reported as one whether it was a key or
    // a value.
    if (stop.inString) return "EOF while parsing a string";
    switch (stop.expected) {
      case JsonExpectation::Key:
      case JsonExpectation::NameSeparator:
      case JsonExpectation::CommaOrObjectEnd: return "EOF while parsing an object";
      case JsonExpectation::CommaOrListEnd: return "EOF while parsing a list";
      case JsonExpectation::Value:
      case JsonExpectation::EndOfInput: break;
    }
    return "EOF while parsing a value";
  }
  // With input left over, the expected token decides first; only where a value was due do string
  // and number faults get words of their own.
  switch (stop.expected) {
    case JsonExpectation::EndOfInput: return "trailing characters";
    case JsonExpectation::NameSeparator: return "expected `:`";
    case JsonExpectation::CommaOrObjectEnd: return "expected `,` or `}`";
    case JsonExpectation::CommaOrListEnd: return "expected `,` or `]`";
    case JsonExpectation::Key: return "key must be a string";
    case JsonExpectation::Value: break;
  }
  if (stop.inString) return "invalid string";
  if (stop.fault == JsonTokenFault::InvalidNumber) return "invalid number";
  return "expected value";
}

struct JsonBodyFault {
  std::size_t index;  // where the reader stopped
  std::string description;
};

std::expected<nlohmann::json, JsonBodyFault> readJson(std::string_view body) {
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& e) {
    // e.byte is 1-based and points one past the end when the input ran out.
    std::size_t index = e.byte == 0 ? 0 : e.byte - 1;
    bool atEnd = index >= body.size();
    return std::unexpected(JsonBodyFault{
        index, jsonFaultDescription(body, e.byte, atEnd) + " at " + text::jsonFaultPosition(body, index, !atEnd)});
  } catch (const nlohmann::json::out_of_range&) {
    // A number too large for a double; the reader gives no position for it.
    std::size_t end = text::firstOverflowingNumberEnd(body).value_or(body.size());
    return std::unexpected(JsonBodyFault{end, "number out of range at " + text::jsonFaultPosition(body, end, false)});
  } catch (const std::bad_alloc&) {
    // The body's size is bounded, but many tiny values still cost the reader
    // many times its size.
    return std::unexpected(JsonBodyFault{body.size(), "out of memory"});
  }
}

// Where `body` first opens more than `limit` lists and objects at once, outside strings.
std::optional<std::size_t> firstTooDeep(std::string_view body, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

// Percent-decoding comes first, so a stored "%7B%7Btarget%7D%7D" reads "{{target}}" again and can
// be filled afterwards.
std::string decodeEndpointText(std::string_view stored) { return text::utf8Lossy(percentDecode(stored)); }

std::string fillEndpointPlaceholders(std::string address, const SemVer& currentVersion, UpdatePlatform platform) {
  text::replaceAll(address, "{{current_version}}", currentVersion.text());
  text::replaceAll(address, "{{target}}", platform.target);
  text::replaceAll(address, "{{arch}}", platform.arch);
  return address;
}

Result<nlohmann::json> parseJsonBody(std::string_view body) {
  // Nesting this deep serves no description and costs the reader some 80
  // bytes a level, 300 MiB for a body of 4 MiB of "[": it is refused where it
  // begins, unless the reader meets an earlier fault, reported as it is.
  if (auto deep = firstTooDeep(body, kMaxJsonNesting)) {
    auto prefix = readJson(body.substr(0, *deep));
    if (!prefix && prefix.error().index < *deep) return fail(prefix.error().description);
    return fail("recursion limit exceeded at " + text::jsonFaultPosition(body, *deep, true));
  }
  auto json = readJson(body);
  if (!json) return fail(json.error().description);
  return std::move(*json);
}

UpdateResult<AvailableUpdate> runCheck(const UpdaterSettings& settings, const SemVer& currentVersion) {
  return runCheck(settings, currentVersion, HttpClientSettings::forUpdater(settings));
}

UpdateResult<AvailableUpdate> runCheck(const UpdaterSettings& settings, const SemVer& currentVersion,
                                       const HttpClientSettings& clientSettings, UpdatePlatform platform) {
  if (!settings.endpoints || settings.endpoints->empty()) return std::unexpected(setupError());
  // A check that cannot name the running executable could not install what it finds.
  if (auto self = process::currentExecutablePath(); !self) return std::unexpected(ioError(self.error().text));

  auto client = HttpClient::create(clientSettings);
  if (!client) return std::unexpected(hostApiError(client.error().text));

  // Extra configured headers would go first; this system has none.
  const std::vector<HttpHeader> headers = {{"Accept", "application/json"}};

  std::optional<UpdateRelease> release;
  std::optional<UpdateError> remembered;
  for (const Url& endpoint : *settings.endpoints) {
    auto requestText = fillEndpointPlaceholders(decodeEndpointText(endpoint.text()), currentVersion, platform);
    auto requestUrl = Url::parse(requestText);
    if (!requestUrl) return std::unexpected(hostApiError(requestUrl.error().text));

    std::optional<UpdateError> stop;
    bool nextEndpoint = false;
    std::string body;
    auto head = client->get(
        *requestUrl, headers, kMaxReleaseDescriptionBytes,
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
              body.reserve(static_cast<std::size_t>(std::min(n, kMaxReleaseDescriptionBytes)));
          }
          return true;
        },
        [&body](std::string_view piece) { body.append(piece); });
    if (!head) {
      if (head.error().stage == HttpFailure::Stage::NoResponse) continue;  // not remembered
      // A body that could not be read whole, or that was too large to read.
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
  const std::string platformKey = platform.key();
  const ReleasePlatformEntry* entry = release->entryFor(platformKey);
  if (entry == nullptr) return std::unexpected(platformNotFoundError(platformKey));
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
