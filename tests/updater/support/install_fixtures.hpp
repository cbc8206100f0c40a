// Test support for signature checks, unpacking and the handover: real minisign
// keys and signatures, archives from `zip` and Python's zipfile, a scoped
// TMPDIR, and the handover run in a forked child.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/process_launcher.hpp"
#include "updater/support/test_files.hpp"

namespace zelvor::test {

// Runs a tool from the search path and fails the current test when it does not exit 0.
process::CompletedProcess runTool(const std::string& program, const std::vector<std::string>& args);

// A minisign key pair without password, in its own folder.
struct MinisignKey {
  std::filesystem::path folder;
  std::string publicKeyFile;  // the .pub file's text
  std::string publicKeyBase64;

  static MinisignKey generate(const std::filesystem::path& folder);
  // The .minisig file's text for `file`.
  [[nodiscard]] std::string sign(const std::filesystem::path& file, bool legacy = false,
                                 const std::string& trustedComment = "timestamp:1700000000\tfile:package.zip") const;
};

// Two keys made once per test program.
const MinisignKey& primaryKey();
const MinisignKey& otherKey();

struct ZipEntrySpec {
  std::string name;
  std::string data;
  bool deflate = false;
  int mode = -1;  // Unix permission bits, or -1 for none
};
std::string zipWithPython(const std::vector<ZipEntrySpec>& entries);

// Runs `zip` on the files of `folder` (paths relative to it) and returns the archive.
std::string zipFolderWithInfoZip(const std::filesystem::path& folder, const std::vector<std::string>& relativePaths,
                                 const std::vector<std::string>& extraOptions = {});

struct ChildOutcome {
  bool exited = false;
  int exitCode = -1;
  std::string standardError;
};

using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs `body` in a forked child with the given environment changes and its
// stderr captured; if `body` returns, the child exits with `returnCode`.
// The child shares the parent's library state as the fork left it: a body
// that may reach GLib (a proxy lookup, say) runs in a program of its own
// through runProgramInChild instead.
ChildOutcome runInChild(const EnvironmentChanges& environment, const std::function<void()>& body, int returnCode = 77);

// Starts `program` (a path) with `args` and the environment changes through
// posix_spawn, its stderr captured, and waits for it.
ChildOutcome runProgramInChild(const std::string& program, const std::vector<std::string>& args,
                               const EnvironmentChanges& environment);

}  // namespace zelvor::test
