// The host's own URL scheme ("host://localhost/..."): serving the asset table
// and the conversion to the form WebView2 sees ("https://host.localhost/...").
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_definition.hpp"
#include "shell/platform.hpp"

namespace zelvor {

inline constexpr char kHostScheme[] = "host";

// "host://x" -> "https://host.x": WebView2 serves custom schemes as https sub-hosts.
std::string hostSchemeToEngineUrl(std::string_view scheme, std::string_view url);
// "https://host.x" -> "host://x"; other addresses unchanged.
std::string engineUrlToHostScheme(std::string_view scheme, std::string_view url);

// The asset key for a request address in the scheme's own form: query and
// fragment cut, "host://localhost" prefix and one trailing "/" removed,
// percent-decoded, "" -> "index.html", leading "/" dropped.
std::string hostSchemeAssetKey(std::string_view url);

// Answers a request from the asset table, trying key, key.html, key/index.html
// and index.html; writes the fallback line to `log` (stderr by default) when
// the key itself is missing. Error: nothing found, the request gets no answer.
Result<SchemeResponse> serveHostScheme(const std::map<std::string, Asset>& assets, const std::string& windowOrigin,
                                       const std::optional<std::string>& contentSecurityPolicy, std::string_view url,
                                       const std::function<void(const std::string&)>& log = {});

}  // namespace zelvor
