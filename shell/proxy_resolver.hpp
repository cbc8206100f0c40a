// The proxy seam: which proxy serves a URL, answered the way this platform's
// web engine decides it, so the updater reaches the update server by the same
// road the web view takes to the portal. Implemented per platform (GIO's
// default resolver on GTK, the user's system proxy configuration on Windows).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/error.hpp"

namespace zelvor {

// The route an answer names for a direct connection.
inline constexpr std::string_view kDirectRoute = "direct://";

class ProxyResolver {
 public:
  virtual ~ProxyResolver() = default;

  // The routes to try for `url`, in order: proxy URLs ("http://host:port",
  // "socks5://host:port", ...) and `kDirectRoute`. Never empty when it
  // succeeds. Any thread; may block (a proxy auto-configuration script may
  // have to be fetched), so never called on the UI thread.
  [[nodiscard]] virtual Result<std::vector<std::string>> routesFor(const std::string& url) const = 0;
};

// The platform's resolver, shared by every caller of the process.
std::shared_ptr<const ProxyResolver> systemProxyResolver();

// A proxy route for display: the URL without user name and password.
std::string routeForDisplay(std::string_view route);

}  // namespace zelvor
