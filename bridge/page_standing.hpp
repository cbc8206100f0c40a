// The page's standing, decided before any call is routed: is the page the
// portal itself (local), a remote page with a grant of the remote-access
// list, or a remote page without one?
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/app_definition.hpp"

namespace zelvor::bridge {

struct PageStanding {
  bool local = false;
  // A remote page's grant; absent for local pages and refused remote pages.
  std::optional<RemoteDomainAccessScope> scope;
  // A refused remote page: the "Scope not defined ..." text with its references.
  std::optional<std::string> refusal;

  [[nodiscard]] bool mayUseModules() const { return local || (scope && scope->enableHostApi); }
  [[nodiscard]] bool mayUsePlugin(const std::string& name) const;
};

// `pageUrl` is the top-level address as the window reports it when the
// message is handled.
PageStanding pageStanding(const Url& portalUrl, const std::vector<RemoteDomainAccessScope>& remoteAccess,
                          const std::string& windowLabel, const std::string& pageUrl);

// True for IPv4 and bracketed IPv6 hosts, which never match a domain entry.
bool isIpAddressHost(const std::string& host);

}  // namespace zelvor::bridge
