// Fuzz target for the ZIP unpacker: every input is extracted into a fresh
// folder made the way an update makes it, and afterwards nothing may exist
// outside that folder and nothing inside it may be a link.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.hpp"
#include "updater/unpack.hpp"

namespace {

namespace fs = std::filesystem;
using zelvor::fuzz::require;

// sandbox/parent holds the unpack folders; sandbox/canary must never change.
struct Sandbox {
  fs::path root;
  fs::path parent;
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "zelvor-unpack-fuzz-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "a sandbox folder can be made");
    root = pattern;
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

void requireContained(const fs::path& folder) {
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const auto status = it->symlink_status();
    require(fs::is_regular_file(status) || fs::is_directory(status), "only files and folders are extracted");
    const auto mode = static_cast<unsigned>(status.permissions());
    require((mode & (S_ISUID | S_ISGID | S_IWOTH | S_IWGRP)) == 0, "no set-id bits or write access for others");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Sandbox sandbox;
  auto folder = zelvor::updater::createUnpackFolder(sandbox.parent.string());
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
