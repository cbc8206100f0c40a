// Fuzz target for the ZIP unpacker: every input is extracted into a fresh
// folder made the way an update makes it, and afterwards nothing may exist
// outside that folder and nothing inside it may be a link.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.hpp"
#include "shell/utf8_path.hpp"
#include "updater/unpack.hpp"

namespace {

namespace fs = std::filesystem;
using zelvor::fuzz::require;

// sandbox/parent holds the unpack folders; sandbox/canary must never change.
struct Sandbox {
  fs::path root;
  fs::path parent;
  Sandbox() {
    // A fresh private folder, made as the unpack folders are.
    auto made = zelvor::updater::createUnpackFolder(zelvor::utf8FromPath(fs::temp_directory_path()));
    require(made.has_value(), "a sandbox folder can be made");
    root = zelvor::pathFromUtf8(*made);
    parent = root / "parent";
    fs::create_directory(parent);
    fs::create_directory(root / "canary");
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

std::size_t entriesIn(const fs::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

// Windows files carry no mode bits: the library reports every writable file
// as writable by all, and the archive's bits are ignored there anyway.
constexpr bool kFilesHaveModeBits = fs::path::preferred_separator == '/';

void requireContained(const fs::path& folder) {
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const auto status = it->symlink_status();
    require(fs::is_regular_file(status) || fs::is_directory(status), "only files and folders are extracted");
    constexpr auto kForbidden = fs::perms::set_uid | fs::perms::set_gid | fs::perms::others_write | fs::perms::group_write;
    require(!kFilesHaveModeBits || (status.permissions() & kForbidden) == fs::perms::none,
            "no set-id bits or write access for others");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Sandbox sandbox;
  auto folder = zelvor::updater::createUnpackFolder(zelvor::utf8FromPath(sandbox.parent));
  require(folder.has_value(), "an unpack folder can be made");

  auto extracted = zelvor::updater::extractArchive(zelvor::fuzz::asText(data, size), *folder);
  if (!extracted) {
    require(extracted.error().kind == zelvor::updater::UpdateErrorKind::HostApi,
            "extraction faults are Host API errors");
    require(extracted.error().text.starts_with("Host API error: "), "with the Host API prefix");
  }
  requireContained(*folder);
  require(entriesIn(sandbox.root) == 2 && entriesIn(sandbox.parent) == 1 && entriesIn(sandbox.root / "canary") == 0,
          "nothing was written beside the unpack folder");

  std::error_code ignored;
  fs::remove_all(*folder, ignored);
  return 0;
}
