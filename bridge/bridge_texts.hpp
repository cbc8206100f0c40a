// The fixed words and references of the page protocol. Every text the page
// can see that is not built from the page's own input starts here, so the
// greeting, the missing-callback warning and every refusal agree.
#pragma once

#include <string>
#include <string_view>

namespace zelvor::bridge {

// Names the host's side of the bridge in the greeting and the reply warning.
inline constexpr std::string_view kHostWord = "C++";

// Ends every allow-list refusal, in parentheses.
inline constexpr std::string_view kAllowlistReference = "https://dealer.zelvor.com/docs/desktop-bridge/allowlist";
// The two references after " See " in the "Scope not defined ..." texts.
inline constexpr std::string_view kRemoteAccessReference =
    "https://dealer.zelvor.com/docs/desktop-bridge/remote-access";
inline constexpr std::string_view kScopesReference = "https://dealer.zelvor.com/docs/desktop-bridge/scopes";

// The host version that App `getHostVersion` reports, whatever the app version.
inline constexpr std::string_view kHostVersion = "1.3.0";

inline constexpr std::string_view kNotAllowedByScope = "Not allowed by the scope";

// "'app > show' not in the allowlist (reference)"
inline std::string allowlistRefusal(std::string_view name) {
  return "'" + std::string(name) + "' not in the allowlist (" + std::string(kAllowlistReference) + ")";
}

inline std::string moduleNotEnabled(std::string_view module) {
  return "The `" + std::string(module) + "` module is not enabled. You must enable one of its APIs in the allowlist.";
}

inline std::string commandNotFound(std::string_view cmd) { return "command " + std::string(cmd) + " not found"; }

inline std::string pluginNotFound(std::string_view name) { return "plugin " + std::string(name) + " not found"; }

inline std::string greeting(std::string_view name) {
  return "Hello, " + std::string(name) + "! You've been greeted from " + std::string(kHostWord) + "!";
}

inline std::string missingCallbackWarning(std::string_view id) {
  return "[HOST] Couldn't find callback id " + std::string(id) +
         " in window. This happens when the app is reloaded while " + std::string(kHostWord) +
         " is running an asynchronous operation.";
}

}  // namespace zelvor::bridge
