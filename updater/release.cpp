/*
 * Turns an already parsed JSON body into an UpdateRelease and stops at the first fault. The small
 * readers each check one value and hand their error up unchanged, so a caller gets either a
 * complete release or an error, never a half-filled one. Fields are read in a fixed order,
 * version, notes, pub_date, then the download, so a description with several faults reports the
 * earliest in that order. The per-platform and the single form end in the same variant, and
 * entryFor hides from callers which of the two arrived. Keys that no reader asks for are ignored.
 */
#include "updater/release.hpp"

#include "text/json_wording.hpp"

namespace zelvor::updater {
namespace {

using nlohmann::json;

UpdateError invalidType(const json& v, std::string_view expected) {
  return releaseJsonError(text::invalidType(v, expected));
}

UpdateError missingField(std::string_view name) {
  return releaseJsonError("missing field `" + std::string(name) + "`");
}

// The result points into `object` and is valid only as long as that JSON value lives unchanged.
// nullptr means the key is absent; a key holding JSON null gives a non-null pointer, so each
// caller decides whether null counts as missing.
const json* member(const json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool presentAndNotNull(const json* v) { return v != nullptr && !v->is_null(); }

UpdateResult<std::string> readString(const json& v) {
  if (!v.is_string()) return std::unexpected(invalidType(v, "a string"));
  return v.get<std::string>();
}

UpdateResult<Url> readUrl(const json& v) {
  auto text = readString(v);
  if (!text) return std::unexpected(text.error());
  auto url = Url::parse(*text);
  if (!url)
    return std::unexpected(releaseJsonError("invalid value: " + text::describeFound(v) +
                                            ", expected an absolute URL (" + url.error().text + ")"));
  return *url;
}

// "with_elevated_task" is optional but, when given, must be a boolean (null included).
UpdateResult<bool> readElevatedFlag(const json& object) {
  const json* v = member(object, "with_elevated_task");
  if (v == nullptr) return false;
  if (!v->is_boolean()) return std::unexpected(invalidType(*v, "a boolean"));
  return v->get<bool>();
}

UpdateResult<SemVer> readVersion(const json& object) {
  const json* version = member(object, "version");
  const json* name = member(object, "name");
  // "name" is another spelling of the same field, so both together are a duplicate.
  if (version != nullptr && name != nullptr) return std::unexpected(releaseJsonError("duplicate field `version`"));
  // At most one of the two is present by now. Presence alone counted above, so a null "version"
  // beside a "name" is already refused as a duplicate, and a lone null fails the string check
  // below.
  const json* v = version != nullptr ? version : name;
  if (v == nullptr) return std::unexpected(missingField("version"));
  if (!v->is_string()) return std::unexpected(invalidType(*v, "a string"));
  // The view looks into the string held by the JSON value, so trimming copies nothing. Each
  // leading lowercase v goes: "v1.2.3" and "vv1.2.3" both reach the parser as "1.2.3", while a
  // capital V is left for it to judge.
  std::string_view text = v->get_ref<const std::string&>();
  while (text.starts_with('v')) text.remove_prefix(1);
  auto parsed = SemVer::parse(text);
  if (!parsed) return std::unexpected(releaseJsonError(parsed.error().text));
  return *parsed;
}

// A null "url" or "signature" is a type error here, because only absence is tested;
// readSingleEntry reports null as a field that was not set.
UpdateResult<ReleasePlatformEntry> readPlatformEntry(const json& v) {
  if (!v.is_object()) return std::unexpected(invalidType(v, "a platform entry object"));
  ReleasePlatformEntry entry;
  const json* url = member(v, "url");
  if (url == nullptr) return std::unexpected(missingField("url"));
  auto parsedUrl = readUrl(*url);
  if (!parsedUrl) return std::unexpected(parsedUrl.error());
  entry.url = std::move(*parsedUrl);
  const json* signature = member(v, "signature");
  if (signature == nullptr) return std::unexpected(missingField("signature"));
  auto sig = readString(*signature);
  if (!sig) return std::unexpected(sig.error());
  entry.signature = std::move(*sig);
  auto elevated = readElevatedFlag(v);
  if (!elevated) return std::unexpected(elevated.error());
  entry.withElevatedTask = *elevated;
  return entry;
}

// Every entry is read, not only this platform's: one malformed entry means
// the server's description is broken and nothing in it can be trusted.
UpdateResult<PlatformEntries> readPlatforms(const json& v) {
  if (!v.is_object()) return std::unexpected(invalidType(v, "a map of platform entries"));
  PlatformEntries entries;
  // An empty object passes and gives an empty map, in which entryFor finds nothing for any key.
  for (const auto& [key, value] : v.items()) {
    auto entry = readPlatformEntry(value);
    if (!entry) return std::unexpected(entry.error());
    entries.emplace(key, std::move(*entry));
  }
  return entries;
}

// `object` is the whole release description here, so the entry's fields sit beside "version" and
// "notes".
UpdateResult<ReleasePlatformEntry> readSingleEntry(const json& object) {
  ReleasePlatformEntry entry;
  const json* url = member(object, "url");
  if (!presentAndNotNull(url))
    return std::unexpected(releaseJsonError("the `url` field was not set on the updater response"));
  auto parsedUrl = readUrl(*url);
  if (!parsedUrl) return std::unexpected(parsedUrl.error());
  entry.url = std::move(*parsedUrl);
  const json* signature = member(object, "signature");
  if (!presentAndNotNull(signature))
    return std::unexpected(releaseJsonError("the `signature` field was not set on the updater response"));
  auto sig = readString(*signature);
  if (!sig) return std::unexpected(sig.error());
  entry.signature = std::move(*sig);
  auto elevated = readElevatedFlag(object);
  if (!elevated) return std::unexpected(elevated.error());
  entry.withElevatedTask = *elevated;
  return entry;
}

}  // namespace

// The pointer refers to storage inside this release: it must not outlive it or be kept across a
// change to `download`. The single form ignores `platformKey`.
const ReleasePlatformEntry* UpdateRelease::entryFor(std::string_view platformKey) const {
  if (const auto* single = std::get_if<ReleasePlatformEntry>(&download)) return single;
  const auto& entries = std::get<PlatformEntries>(download);
  auto it = entries.find(platformKey);
  return it == entries.end() ? nullptr : &it->second;
}

UpdateResult<UpdateRelease> parseRelease(const json& value) {
  if (!value.is_object()) return std::unexpected(invalidType(value, "a release description object"));
  UpdateRelease release;

  auto version = readVersion(value);
  if (!version) return std::unexpected(version.error());
  release.version = std::move(*version);

  // Null leaves `notes` unset like an absent key, whereas an empty string is kept as a value that
  // is set.
  if (const json* notes = member(value, "notes"); presentAndNotNull(notes)) {
    auto text = readString(*notes);
    if (!text) return std::unexpected(text.error());
    release.notes = std::move(*text);
  }

  if (const json* pubDate = member(value, "pub_date"); presentAndNotNull(pubDate)) {
    auto text = readString(*pubDate);
    if (!text) return std::unexpected(text.error());
    // The date is optional, but one that is given and malformed rejects the whole release.
    auto date = DateTimeWithOffset::parse(*text);
    if (!date) return std::unexpected(releaseJsonError("invalid value for `pub_date`: " + date.error().text));
    release.pubDate = *date;
  }

  // The per-platform form wins outright: top-level "url", "signature" and
  // "with_elevated_task" are not read at all then.
  if (const json* platforms = member(value, "platforms"); presentAndNotNull(platforms)) {
    // An empty "platforms" object still takes this branch, so it does not fall back to a top-level
    // "url".
    auto entries = readPlatforms(*platforms);
    if (!entries) return std::unexpected(entries.error());
    release.download = std::move(*entries);
  } else {
    auto entry = readSingleEntry(value);
    if (!entry) return std::unexpected(entry.error());
    release.download = std::move(*entry);
  }
  return release;
}

bool releaseIsNewer(const SemVer& releaseVersion, const SemVer& currentVersion) {
  // The offered version must stay on the left: swapped, the test would accept older releases and
  // refuse newer ones.
  return releaseVersion.compareWithBuild(currentVersion) > 0;
}

}  // namespace zelvor::updater
