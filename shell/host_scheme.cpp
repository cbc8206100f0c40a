/*
 * Answers requests in the host's own scheme from an in-memory asset table and converts addresses
 * between that scheme and its https form. serveHostScheme reduces the address to a key with
 * hostSchemeAssetKey, looks it up, and tries fallback names when the key is missing. Whatever
 * entry is found supplies both the body and its content type.
 */
#include "shell/host_scheme.hpp"

#include "shell/diagnostics.hpp"
#include "shell/url.hpp"

namespace zelvor {
std::string hostSchemeToEngineUrl(std::string_view scheme, std::string_view url) {
  const std::string prefix = std::string(scheme) + "://";
  if (!url.starts_with(prefix)) return std::string(url);
  return "https://" + std::string(scheme) + "." + std::string(url.substr(prefix.size()));
}

std::string engineUrlToHostScheme(std::string_view scheme, std::string_view url) {
  const std::string prefix = "https://" + std::string(scheme) + ".";
  if (!url.starts_with(prefix)) return std::string(url);
  return std::string(scheme) + "://" + std::string(url.substr(prefix.size()));
}

std::string hostSchemeAssetKey(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  constexpr std::string_view kLocal = "host://localhost";
  std::string_view path;
  if (url.starts_with(kLocal)) {
    path = url.substr(kLocal.size());
    if (path.ends_with('/')) path.remove_suffix(1);
  }
  // Decoding follows the cut at "?" and "#", so an escaped "%3F" stays part of the asset's name.
  std::string decoded = percentDecode(path);
  if (decoded.empty()) return "index.html";
  return decoded.substr(1);
}

Result<SchemeResponse> serveHostScheme(const std::map<std::string, Asset>& assets, const std::string& windowOrigin,
                                       const std::optional<std::string>& contentSecurityPolicy, std::string_view url,
                                       const std::function<void(const std::string&)>& log) {
  const std::string key = hostSchemeAssetKey(url);
  auto found = assets.find(key);
  if (found == assets.end()) {
    std::string line = "Asset `" + key + "` not found; fallback to " + key + ".html";
    if (log) {
      log(line);
    } else {
      writeDiagnostic(line);
    }
    // First match wins: "settings" tries "settings.html", "settings/index.html", then
    // "index.html". An unknown path therefore gets the start page with status 200, and the error
    // below needs a table without "index.html".
    for (const std::string& candidate : {key + ".html", key + "/index.html", std::string("index.html")}) {
      found = assets.find(candidate);
      if (found != assets.end()) break;
    }
  }
  if (found == assets.end()) return fail("asset not found: " + key);
  SchemeResponse response;
  response.status = 200;
  response.headers.emplace_back("Access-Control-Allow-Origin", windowOrigin);
  response.headers.emplace_back("Content-Type", found->second.mimeType);
  if (contentSecurityPolicy) response.headers.emplace_back("Content-Security-Policy", *contentSecurityPolicy);
  response.body = found->second.bytes;
  return response;
}

}  // namespace zelvor
