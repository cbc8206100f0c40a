// Shell "open": a web, mail or telephone address handed to the desktop's
// default handler or to a named browser, after the program name and the
// address have been checked. Runs on a task thread; never waits for the
// program it starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/error.hpp"

namespace zelvor {
class Platform;
class UnicodeRegex;
}  // namespace zelvor

namespace zelvor::bridge {

// The program a `with` value names (compared after lower-casing), if any.
std::optional<std::string_view> shellProgramFor(std::string_view with);

// Every check before a launch, in order: the program name, the pattern and
// the double quote, then the NUL byte. Returns the program to start (none
// for the default handler).
Result<std::optional<std::string>> checkShellOpen(const std::string& path, const std::optional<std::string>& with,
                                                  const UnicodeRegex* pattern);

Result<void> shellOpen(Platform& platform, const std::string& path, const std::optional<std::string>& with,
                       const UnicodeRegex* pattern);

}  // namespace zelvor::bridge
