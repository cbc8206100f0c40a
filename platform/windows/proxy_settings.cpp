#include "platform/windows/proxy_settings.hpp"

#include <algorithm>
#include <optional>

#include "shell/proxy_resolver.hpp"

namespace zelvor::windows {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

bool isSeparator(char c, std::string_view separators) { return separators.find(c) != std::string_view::npos; }

// Runs of separators count as one, so no part is empty: "a;; b" cut at "; " gives "a" and "b". The
// parts are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    while (start < text.size() && isSeparator(text[start], separators)) ++start;
    std::size_t end = start;
    while (end < text.size() && !isSeparator(text[end], separators)) ++end;
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end;
  }
  return parts;
}

// "*" matches any run of characters, the rest compares without letter case.
bool globMatches(std::string_view pattern, std::string_view text) {
  // On a mismatch the last star takes one more character and matching restarts behind it. "*ab" on
  // "aab": the star first takes nothing, "a" fits, "b" fails on the second "a"; the star then
  // takes the first "a" and "ab" fits the rest.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && lower(pattern[p]) == lower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool isIpv4Literal(std::string_view host) {
  const auto parts = split(host, ".");
  // The count is tested first, so front() and back() never see an empty host. The dots at the ends
  // need their own test because split drops empty parts: "127.0.0.1." also gives four.
  if (parts.size() != 4 || host.front() == '.' || host.back() == '.') return false;
  return std::ranges::all_of(parts, [](std::string_view part) {
    return part.size() <= 3 && std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
  });
}

bool matchesBypassEntry(std::string_view entry, const ProxyTarget& target) {
  if (lowered(entry) == "<local>") {
    // The colon test keeps IPv6 addresses out, since "::1" has no dot either.
    return target.host.find_first_of(".:") == std::string::npos;
  }
  std::string_view pattern = entry;
  if (const auto schemeEnd = pattern.find("://"); schemeEnd != std::string_view::npos) {
    if (lowered(pattern.substr(0, schemeEnd)) != target.scheme) return false;
    pattern.remove_prefix(schemeEnd + 3);
  }
  // A port after the host pattern; an IPv6 pattern keeps its colons inside brackets.
  std::optional<std::string_view> port;
  if (pattern.starts_with('[')) {
    const auto close = pattern.find(']');
    if (close == std::string_view::npos) return false;
    if (close + 1 < pattern.size() && pattern[close + 1] == ':') port = pattern.substr(close + 2);
    pattern = pattern.substr(1, close - 1);
  } else if (const auto colon = pattern.rfind(':'); colon != std::string_view::npos && pattern.find(':') == colon) {
    // Only a lone colon starts a port; an unbracketed "fe80::1" has several and stays whole as the
    // host pattern.
    port = pattern.substr(colon + 1);
    pattern = pattern.substr(0, colon);
  }
  // Compared as text: an entry without a port fits every port, while "example.com:" has an empty
  // one that fits none.
  if (port && *port != std::to_string(target.port)) return false;
  std::string hostPattern(pattern);
  if (hostPattern.starts_with('.')) hostPattern.insert(0, "*");
  return globMatches(hostPattern, target.host);
}

// One server of a proxy list as a route: "host:port" gets `defaultScheme`,
// and the port its scheme's usual one when missing.
std::optional<std::string> routeFor(std::string_view server, std::string_view defaultScheme) {
  std::string scheme(defaultScheme);
  if (const auto schemeEnd = server.find("://"); schemeEnd != std::string_view::npos) {
    scheme = lowered(server.substr(0, schemeEnd));
    server.remove_prefix(schemeEnd + 3);
  }
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  if (server.empty()) return std::nullopt;
  if (scheme == "socks") scheme = "socks4";
  // Inside brackets the colons belong to the IPv6 address, so only one right after "]" marks a
  // port.
  const bool hasPort = server.starts_with('[') ? server.find("]:") != std::string_view::npos
                                               : server.find(':') != std::string_view::npos;
  std::string route = scheme + "://" + std::string(server);
  if (!hasPort) route += scheme.starts_with("socks") ? ":1080" : scheme == "https" ? ":443" : ":80";
  return route;
}

std::vector<std::string> directOnly() { return {std::string(kDirectRoute)}; }

}  // namespace

bool isImplicitlyDirect(std::string_view host) {
  const std::string name = lowered(host);
  if (name == "localhost" || name.ends_with(".localhost")) return true;
  if (name == "::1" || name == "[::1]") return true;
  // The literal test keeps a name like "127.example.com" from passing as loopback.
  return isIpv4Literal(name) && name.starts_with("127.");
}

bool matchesBypassList(std::string_view bypassList, const ProxyTarget& target) {
  return std::ranges::any_of(split(bypassList, "; ,\t\r\n"),
                             [&](std::string_view entry) { return matchesBypassEntry(entry, target); });
}

std::vector<std::string> manualProxyRoutes(std::string_view proxyList, std::string_view bypassList,
                                           const ProxyTarget& target) {
  if (isImplicitlyDirect(target.host) || matchesBypassList(bypassList, target)) return directOnly();
  const auto entries = split(proxyList, "; \t\r\n");
  // One "=" anywhere makes the whole list per scheme; entries without it are then skipped.
  const bool perScheme = proxyList.find('=') != std::string_view::npos;
  std::vector<std::string> routes;
  if (!perScheme) {
    for (auto entry : entries)
      if (auto route = routeFor(entry, "http")) routes.push_back(std::move(*route));
  } else {
    std::vector<std::string> socks;
    for (auto entry : entries) {
      const auto equals = entry.find('=');
      if (equals == std::string_view::npos) continue;
      const std::string scheme = lowered(entry.substr(0, equals));
      const auto server = entry.substr(equals + 1);
      if (scheme == target.scheme) {
        if (auto route = routeFor(server, "http")) routes.push_back(std::move(*route));
      } else if (scheme == "socks") {
        if (auto route = routeFor(server, "socks4")) socks.push_back(std::move(*route));
      }
    }
    // SOCKS entries are held apart until the whole list is read, as one may precede the target
    // scheme's own entry, which wins.
    if (routes.empty()) routes = std::move(socks);
  }
  if (routes.empty()) return directOnly();
  return routes;
}

std::vector<std::string> automaticProxyRoutes(std::string_view proxyList) {
  std::vector<std::string> routes;
  for (auto entry : split(proxyList, "; \t\r\n")) {
    if (lowered(entry) == "direct") {
      // Direct keeps its place among the proxies, so the order of the answer survives.
      routes.emplace_back(kDirectRoute);
    } else if (auto route = routeFor(entry, "http")) {
      routes.push_back(std::move(*route));
    }
  }
  if (routes.empty()) return directOnly();
  return routes;
}

}  // namespace zelvor::windows
