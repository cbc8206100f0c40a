// An access seam that records what it was asked and answers every read-back
// with whatever the test says the system holds, so the refusal of a list that
// differs from the one set can be seen without a system that would lie.
// Folders it "creates" are remembered, not made.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/private_access.hpp"

namespace zelvor::test {

class FakeAccessControl final : public AccessControl {
 public:
  struct Call {
    std::string operation;  // "create", "set" or "read"
    std::string path;
    std::optional<AccessList> access;  // what was asked to be set
    std::optional<ObjectKind> kind;
  };

  Result<bool> createFolder(const std::string& path, const AccessList& access) override {
    calls.push_back({"create", path, access, ObjectKind::Folder});
    if (existing.contains(path)) return false;
    existing.insert(path);
    held[path] = access;
    return true;
  }

  Result<void> setAccess(const std::string& path, ObjectKind kind, const AccessList& access) override {
    calls.push_back({"set", path, access, kind});
    held[path] = access;
    return {};
  }

  // The list held for `path`, as `readBack` changes it: by default what was
  // last set, or a private folder's list for a folder nobody set.
  Result<AccessList> readAccess(const std::string& path) override {
    calls.push_back({"read", path, std::nullopt, std::nullopt});
    auto found = held.find(path);
    AccessList list = found != held.end() ? found->second : privateAccess(ObjectKind::Folder);
    if (readBack) readBack(path, list);
    return list;
  }

  [[nodiscard]] std::vector<std::string> operations() const {
    std::vector<std::string> out;
    for (const Call& call : calls) out.push_back(call.operation + " " + call.path);
    return out;
  }

  std::vector<Call> calls;
  std::set<std::string> existing;
  std::map<std::string, AccessList> held;
  std::function<void(const std::string& path, AccessList& list)> readBack;
};

// A grant to someone else, as a system reads back a share's entry.
inline Grant everyone() { return Grant{Principal::Other, true, true, "Everyone (S-1-1-0)"}; }

}  // namespace zelvor::test
