// The standalone fuzz build links no platform backend, and its targets never
// open a connection: every URL goes direct.
#include "shell/proxy_resolver.hpp"

namespace zelvor {

namespace {

class DirectProxyResolver final : public ProxyResolver {
 public:
  Result<std::vector<std::string>> routesFor(const std::string&) const override {
    return std::vector<std::string>{std::string(kDirectRoute)};
  }
};

}  // namespace

std::shared_ptr<const ProxyResolver> systemProxyResolver() {
  static const auto resolver = std::make_shared<const DirectProxyResolver>();
  return resolver;
}

}  // namespace zelvor
