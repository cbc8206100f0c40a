/*
 * Decides what a page may use from its address and its window. A page with the portal's origin is
 * local and needs no grant; any other page needs one remote-access entry that names both its
 * window and its domain. Without one, the standing carries a refusal text telling which half
 * failed to match.
 */
#include "bridge/page_standing.hpp"

#include <algorithm>

#include "bridge/bridge_texts.hpp"

namespace zelvor::bridge {

// A refused page has no scope, so this is false for it.
bool PageStanding::mayUsePlugin(const std::string& name) const {
  if (local) return true;
  return scope && std::ranges::find(scope->plugins, name) != scope->plugins.end();
}

bool isIpAddressHost(const std::string& host) {
  // A bracket opens an IPv6 literal in a URL host.
  if (host.starts_with('[')) return true;
  // Four dot-separated decimal parts (the URL parser normalises other IPv4 spellings).
  int parts = 0;
  std::size_t digits = 0;
  for (char c : host) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && digits > 0) {
      ++parts;
      digits = 0;
    } else {
      return false;
    }
  }
  return digits > 0 && parts == 3;
}

PageStanding pageStanding(const Url& portalUrl, const std::vector<RemoteDomainAccessScope>& remoteAccess,
                          const std::string& windowLabel, const std::string& pageUrl) {
  PageStanding standing;
  // An address that does not parse is neither local nor able to match a domain, so it ends in a
  // refusal.
  auto page = Url::parse(pageUrl);
  if (page && page->sameOrigin(portalUrl)) {
    standing.local = true;
    return standing;
  }
  bool windowMatched = false;
  bool domainMatched = false;
  for (const RemoteDomainAccessScope& entry : remoteAccess) {
    bool matchesWindow = std::ranges::find(entry.windows, windowLabel) != entry.windows.end();
    bool matchesDomain = page && (!entry.scheme || *entry.scheme == page->scheme()) && !page->host().empty() &&
                         !isIpAddressHost(page->host()) && page->host() == entry.domain;
    if (matchesWindow && matchesDomain) {
      // The first entry matching on both counts is the grant; later ones are not merged into it.
      standing.scope = entry;
      return standing;
    }
    windowMatched = windowMatched || matchesWindow;
    domainMatched = domainMatched || matchesDomain;
  }
  std::string text;
  // The window is tested first, so when one entry matches the window and a different one the
  // domain, the text names the URL.
  if (windowMatched) {
    text = "Scope not defined for URL `" + pageUrl + "`.";
  } else if (domainMatched) {
    text = "Scope not defined for window `" + windowLabel + "`.";
  } else {
    text = "Scope not defined for window `" + windowLabel + "` and URL `" + pageUrl + "`.";
  }
  text += " See " + std::string(kRemoteAccessReference) + " and " + std::string(kScopesReference);
  standing.refusal = std::move(text);
  return standing;
}

}  // namespace zelvor::bridge
