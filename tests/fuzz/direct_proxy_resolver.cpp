// The proxy seam answered without asking the system: every URL is reached
// directly. The standalone fuzz build links no backend, so it has no proxy
// lookup of its own.
#include "shell/proxy_resolver.hpp"

namespace zelvor {
namespace {

class DirectResolver final : public ProxyResolver {
 public:
  [[nodiscard]] Result<std::vector<std::string>> routesFor(const std::string&) const override {
    return std::vector<std::string>{std::string(kDirectRoute)};
  }
};

}  // namespace

std::shared_ptr<const ProxyResolver> systemProxyResolver() {
  static const auto resolver = std::make_shared<const DirectResolver>();
  return resolver;
}

}  // namespace zelvor
