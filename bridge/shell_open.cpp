#include "bridge/shell_open.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "shell/platform.hpp"
#include "shell/process_launcher.hpp"
#include "shell/unicode_regex.hpp"

namespace zelvor::bridge {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kPrograms = {{
    {"open", "open"},
    {"start", "start"},
    {"xdg-open", "xdg-open"},
    {"gio", "gio"},
    {"gnome-open", "gnome-open"},
    {"kde-open", "kde-open"},
    {"wslview", "wslview"},
    {"firefox", "firefox"},
    {"chrome", "google-chrome"},
    {"google chrome", "google-chrome"},
    {"chromium", "chromium"},
    {"safari", "safari"},
}};

constexpr std::string_view kOpenFailure = "shell error: failed to open: ";

Error ioError(std::string_view what) {
  return Error{std::string(kOpenFailure) + "Scoped shell IO error: " + std::string(what)};
}

Error launchError(const OsError& failure) {
  return ioError(failure.message + " (os error " + std::to_string(failure.code) + ")");
}

}  // namespace

std::optional<std::string_view> shellProgramFor(std::string_view with) {
  // Every name in the table is ASCII, so folding ASCII letters is the whole of lower-casing here.
  std::string lower(with);
  std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  auto found = std::ranges::find(kPrograms, lower, &std::pair<std::string_view, std::string_view>::first);
  if (found == kPrograms.end()) return std::nullopt;
  return found->second;
}

Result<std::optional<std::string>> checkShellOpen(const std::string& path, const std::optional<std::string>& with,
                                                  const UnicodeRegex* pattern) {
  std::optional<std::string> program;
  if (with) {
    auto known = shellProgramFor(*with);
    if (!known) return fail("unknown program name: " + *with);
    program = std::string(*known);
  }
  // The address becomes one quoted argument on Windows; a double quote
  // inside it would end that argument early, so it never passes.
  if ((pattern != nullptr && !pattern->search(path)) || path.find('"') != std::string::npos) {
    return fail(std::string(kOpenFailure) +
                "Scoped command argument at position 0 was found, but failed regex validation " +
                (pattern != nullptr ? pattern->source() : std::string()));
  }
  if (path.find('\0') != std::string::npos) return std::unexpected(ioError("path contains NUL byte(s)"));
  return program;
}

Result<void> shellOpen(Platform& platform, const std::string& path, const std::optional<std::string>& with,
                       const UnicodeRegex* pattern) {
  auto program = checkShellOpen(path, with, pattern);
  if (!program) return std::unexpected(program.error());
  // The address is the program's only argument, passed as it is: no shell
  // and no command line stand in between, so nothing in it is interpreted.
  auto launched = *program ? process::launchProgram(**program, {path}) : platform.openWithDefaultHandler(path);
  if (!launched) return std::unexpected(launchError(launched.error()));
  return {};
}

}  // namespace zelvor::bridge
