#include "shell/proxy_resolver.hpp"

namespace zelvor {

std::string routeForDisplay(std::string_view route) {
  const auto schemeEnd = route.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(route);
  const auto authorityStart = schemeEnd + 3;
  const auto authorityEnd = route.find_first_of("/?#", authorityStart);
  const auto authority = route.substr(
      authorityStart, authorityEnd == std::string_view::npos ? std::string_view::npos : authorityEnd - authorityStart);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(route);
  // Proxy passwords come from the system's settings and must not reach logs or error texts.
  std::string shown(route.substr(0, authorityStart));
  shown += route.substr(authorityStart + at + 1);
  return shown;
}

}  // namespace zelvor
