#include "shell/scopes.hpp"

#include <algorithm>

namespace zelvor {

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
    std::string prefix = e.path.ends_with('/') ? e.path : e.path + "/";
    if (!path.starts_with(prefix)) return false;
    return e.recursive || path.find('/', prefix.size()) == std::string::npos;
  });
}

}  // namespace zelvor
