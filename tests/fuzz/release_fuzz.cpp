// Fuzz target for the release description: the response body of an update
// check, read as JSON by the check's own reader and then as a description
// (both forms, with the version and date readers inside).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "updater/release.hpp"
#include "updater/update_check.hpp"

namespace {

using zelvor::SemVer;
using zelvor::fuzz::require;
namespace updater = zelvor::updater;
constexpr std::string_view kWindowsKey = "windows-x86_64";

// Runs only on a description that parseRelease accepted; each broken rule aborts through require,
// so the order of the checks only decides which fault is reported first.
void checkAccepted(const updater::UpdateRelease& release) {
  auto canonical = SemVer::parse(release.version.text());
  require(canonical.has_value() && *canonical == release.version, "the offered version reads back");
  require(!updater::releaseIsNewer(release.version, release.version), "a version is never newer than itself");
  // Parsed once and kept for all later inputs, since the text is fixed.
  static const SemVer running = SemVer::parse("0.0.1").value();
  // Only "newer" in both directions at once is refused. Both may be false, as when the offered
  // version is itself 0.0.1.
  require(!(updater::releaseIsNewer(release.version, running) && updater::releaseIsNewer(running, release.version)),
          "newer is one-way");
  if (release.pubDate) require(!release.pubDate->displayText().empty(), "a date can be shown");
  // get_if gives null when the download holds the single form, which sends control to the else
  // branch.
  if (const auto* entries = std::get_if<updater::PlatformEntries>(&release.download)) {
    for (const auto& [key, entry] : *entries) require(!entry.url.scheme().empty(), "every entry has an absolute URL");
    // Compares two truth values, so a map without the key passes too, provided entryFor then
    // returns null.
    require((release.entryFor(kWindowsKey) != nullptr) == entries->contains(kWindowsKey),
            "this platform's entry is the one under its key");
  } else {
    require(release.entryFor(kWindowsKey) != nullptr, "the single form serves every platform");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto body = updater::parseJsonBody(zelvor::fuzz::asText(data, size));
  if (!body) {
    const std::string& text = body.error().text;
    require(text.find(" at line ") != std::string::npos && text.find(" column ") != std::string::npos,
            "a JSON fault names its place");
    return 0;
  }
  auto release = updater::parseRelease(*body);
  if (release) {
    checkAccepted(*release);
  } else {
    require(release.error().kind == updater::UpdateErrorKind::ReleaseJson, "every rejection is a JSON error");
    // The prefix "JSON error: " is 12 characters long, so a size above 12 means at least one
    // character of detail follows it.
    require(release.error().text.starts_with("JSON error: ") && release.error().text.size() > 12,
            "a rejection names its fault");
  }
  return 0;
}
