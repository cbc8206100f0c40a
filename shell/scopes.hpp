// The shared state objects built at start: the file-system and asset scopes
// (paths the page may reach; both start empty and only dropped files widen
// the first), the bridge's remote-access list and the shell-open scope.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_definition.hpp"

namespace zelvor {

class PathScope {
 public:
  explicit PathScope(const FileSystemScopeDefinition& definition);
  // Any thread.
  void allowFile(const std::string& path);
  void allowFolder(const std::string& path, bool recursive);
  [[nodiscard]] bool isAllowed(const std::string& path) const;

 private:
  struct Entry {
    std::string path;
    bool folder;
    bool recursive;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> allowed_;
  std::vector<std::string> denied_;
};

struct ShellScope {
  std::optional<UnicodeRegex> openPattern;
  std::map<std::string, std::string> scopes;
};

struct SharedState {
  explicit SharedState(const AppDefinition& definition)
      : fileSystemScope(definition.fileSystemScope),
        assetScope(definition.fileSystemScope),
        remoteAccess(definition.remoteAccess),
        shellScope{definition.shellOpenPattern, definition.shellScopes} {}

  PathScope fileSystemScope;
  PathScope assetScope;
  const std::vector<RemoteDomainAccessScope> remoteAccess;
  const ShellScope shellScope;
};

}  // namespace zelvor
