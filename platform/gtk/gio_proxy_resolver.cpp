// The proxy seam on GTK: GIO's default proxy resolver, the one the web
// engine's network layer asks for every connection. It follows the desktop's
// proxy settings and, outside a desktop session, the http_proxy, https_proxy
// and no_proxy environment variables. GIO only: the release-check tool links
// this without GTK or the web engine.
#include <gio/gio.h>

#include "shell/proxy_resolver.hpp"

namespace zelvor {
namespace {

class GioProxyResolver final : public ProxyResolver {
 public:
  // Any thread: GIO's resolvers are thread-safe and the lookup is synchronous.
  [[nodiscard]] Result<std::vector<std::string>> routesFor(const std::string& url) const override {
    GError* error = nullptr;
    gchar** routes = g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, &error);
    if (routes == nullptr) {
      Error failure{std::string("cannot find the proxy for ") + url + ": " +
                    (error != nullptr ? error->message : "unknown failure")};
      if (error != nullptr) g_error_free(error);
      return std::unexpected(std::move(failure));
    }
    std::vector<std::string> out;
    for (gchar** route = routes; *route != nullptr; ++route) out.emplace_back(*route);
    g_strfreev(routes);
    if (out.empty()) return fail("cannot find the proxy for " + url + ": the system named no route");
    return out;
  }
};

}  // namespace

std::shared_ptr<const ProxyResolver> systemProxyResolver() {
  static const auto shared = std::make_shared<const GioProxyResolver>();
  return shared;
}

}  // namespace zelvor
