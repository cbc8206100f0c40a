// The proxy seam on Windows: the current user's Internet Settings, the ones
// the web engine follows. Auto-detection and a proxy script are asked of
// WinHTTP first (WinHttpGetProxyForUrl, on the calling thread: it may fetch
// the script); when neither is set, or both fail, the manual proxy list and
// its bypass list decide, and without those the connection is direct.
#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <memory>
#include <optional>

#include "platform/windows/proxy_settings.hpp"
#include "platform/windows/utf16.hpp"
#include "shell/proxy_resolver.hpp"
#include "shell/url.hpp"

namespace zelvor {
namespace {

struct GlobalText {
  wchar_t* text = nullptr;
  GlobalText() = default;
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  ~GlobalText() {
    if (text != nullptr) GlobalFree(text);
  }
  [[nodiscard]] std::string utf8() const {
    return text != nullptr ? windows::utf8FromWide(text).value_or(std::string()) : std::string();
  }
};

struct UserSettings {
  bool autoDetect = false;
  std::optional<std::wstring> scriptUrl;
  std::string proxyList;
  std::string bypassList;
};

UserSettings readUserSettings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  UserSettings settings;
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    // No settings at all: Windows' own default is to detect.
    settings.autoDetect = true;
    return settings;
  }
  GlobalText script{}, proxy{}, bypass{};
  script.text = config.lpszAutoConfigUrl;
  proxy.text = config.lpszProxy;
  bypass.text = config.lpszProxyBypass;
  settings.autoDetect = config.fAutoDetect != FALSE;
  if (script.text != nullptr && *script.text != L'\0') settings.scriptUrl = std::wstring(script.text);
  settings.proxyList = proxy.utf8();
  settings.bypassList = bypass.utf8();
  return settings;
}

class WinHttpProxyResolver final : public ProxyResolver {
 public:
  WinHttpProxyResolver()
      : session_(WinHttpOpen(L"host/updater", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0)) {}
  ~WinHttpProxyResolver() override {
    if (session_ != nullptr) WinHttpCloseHandle(session_);
  }
  WinHttpProxyResolver(const WinHttpProxyResolver&) = delete;
  WinHttpProxyResolver& operator=(const WinHttpProxyResolver&) = delete;

  // Any thread but the UI thread: the settings are read afresh each time, as
  // the user may change them while the client runs.
  [[nodiscard]] Result<std::vector<std::string>> routesFor(const std::string& url) const override {
    auto parsed = Url::parse(url);
    if (!parsed) return fail("cannot find the proxy for " + url + ": " + parsed.error().text);
    windows::ProxyTarget target{parsed->scheme(), parsed->host(), parsed->effectivePort().value_or(0)};
    if (target.host.size() > 2 && target.host.front() == '[' && target.host.back() == ']')
      target.host = target.host.substr(1, target.host.size() - 2);
    if (windows::isImplicitlyDirect(target.host)) return std::vector<std::string>{std::string(kDirectRoute)};

    const UserSettings settings = readUserSettings();
    if (settings.autoDetect || settings.scriptUrl) {
      if (auto routes = automaticRoutes(settings, *parsed)) return std::move(*routes);
    }
    return windows::manualProxyRoutes(settings.proxyList, settings.bypassList, target);
  }

 private:
  // Nothing when neither detection nor the script gave an answer.
  std::optional<std::vector<std::string>> automaticRoutes(const UserSettings& settings, const Url& url) const {
    if (session_ == nullptr) return std::nullopt;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (settings.autoDetect) {
      options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (settings.scriptUrl) {
      options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = settings.scriptUrl->c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    // A script sees no more of an https address than its origin: the path
    // and query may carry what the network's script has no business seeing.
    std::string asked = url.text();
    if (url.scheme() == "https") {
      asked = "https://" + (url.host().find(':') != std::string::npos && !url.host().starts_with('[')
                                ? "[" + url.host() + "]"
                                : url.host());
      if (url.explicitPort()) asked += ":" + std::to_string(*url.explicitPort());
      asked += "/";
    }
    const std::wstring wideUrl = windows::wideFromUtf8(asked);
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session_, wideUrl.c_str(), &options, &info)) return std::nullopt;
    GlobalText proxy{}, bypass{};
    proxy.text = info.lpszProxy;
    bypass.text = info.lpszProxyBypass;
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || proxy.text == nullptr)
      return std::vector<std::string>{std::string(kDirectRoute)};
    return windows::automaticProxyRoutes(proxy.utf8());
  }

  HINTERNET session_;
};

}  // namespace

std::shared_ptr<const ProxyResolver> systemProxyResolver() {
  static const auto shared = std::make_shared<const WinHttpProxyResolver>();
  return shared;
}

}  // namespace zelvor
