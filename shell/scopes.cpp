#include "shell/scopes.hpp"

#include <algorithm>
#include <filesystem>

namespace zelvor {
namespace {

// '/' separates folders everywhere; where the system's own separator is the
// backslash (Windows), it separates them too.
bool isSeparator(char c) { return c == '/' || (std::filesystem::path::preferred_separator == '\\' && c == '\\'); }

// `path` lies inside the folder `prefix` (which ends with a separator), with
// either separator standing for the other.
bool startsWithFolder(const std::string& path, const std::string& prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (isSeparator(prefix[i]) ? !isSeparator(path[i]) : prefix[i] != path[i]) return false;
  }
  return true;
}

}  // namespace

PathScope::PathScope(const FileSystemScopeDefinition& definition) : denied_(definition.deny) {
  for (const auto& path : definition.allow) allowed_.push_back({path, false, false});
}

void PathScope::allowFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  allowed_.push_back({path, false, false});
}

void PathScope::allowFolder(const std::string& path, bool recursive) {
  std::lock_guard lock(mutex_);
  allowed_.push_back({path, true, recursive});
}

bool PathScope::isAllowed(const std::string& path) const {
  std::lock_guard lock(mutex_);
  if (std::ranges::find(denied_, path) != denied_.end()) return false;
  return std::ranges::any_of(allowed_, [&](const Entry& e) {
    if (!e.folder) return e.path == path;
    const std::string prefix = !e.path.empty() && isSeparator(e.path.back()) ? e.path : e.path + "/";
    if (!startsWithFolder(path, prefix)) return false;
    return e.recursive ||
           std::none_of(path.begin() + static_cast<std::ptrdiff_t>(prefix.size()), path.end(), isSeparator);
  });
}

}  // namespace zelvor
