// The user's proxy settings as Windows keeps them (the Internet Settings that
// WinHttpGetIEProxyConfigForCurrentUser reads), turned into the ordered routes
// of the proxy seam. Pure text work, apart from the system calls in
// winhttp_proxy_resolver.cpp, and read the way the web engine reads them on
// Windows, so the updater takes the page's road.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvor::windows {

// The part of a request URL the settings look at.
struct ProxyTarget {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 address without brackets
  std::uint16_t port = 0;
};

// Loopback and "localhost" names: never sent through a proxy, whatever the
// settings say.
[[nodiscard]] bool isImplicitlyDirect(std::string_view host);

// True when `target` matches an entry of the bypass list: entries separated
// by ";", "," or white space, each "<local>" (a name without a dot) or a host
// pattern with "*" wildcards (a leading "." standing for "*."), optionally
// with a scheme before it and a port after it.
[[nodiscard]] bool matchesBypassList(std::string_view bypassList, const ProxyTarget& target);

// The manual proxy list: "host:port" for every scheme, or entries
// "http=...", "https=...", "ftp=...", "socks=..." separated by ";"; "socks="
// serves the schemes without an entry of their own (SOCKS version 4, as the
// settings dialog means it). Gives the routes for `target` after the bypass
// list and the loopback rule; direct when nothing applies.
[[nodiscard]] std::vector<std::string> manualProxyRoutes(std::string_view proxyList, std::string_view bypassList,
                                                         const ProxyTarget& target);

// WinHttpGetProxyForUrl's answer for a proxy script or auto-detection: its
// proxy list ("host:port" entries, "DIRECT" for a direct connection) as routes.
[[nodiscard]] std::vector<std::string> automaticProxyRoutes(std::string_view proxyList);

}  // namespace zelvor::windows
