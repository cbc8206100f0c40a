#include "platform/windows/webview2_options.hpp"

#include <cstring>

namespace zelvor::windows {
namespace {

// The runtime version the SDK was built against, read from the SDK's own
// header by the build, so that the loader asks for no older runtime than the
// interfaces this glue uses.
#ifndef ZELVOR_WEBVIEW2_TARGET_VERSION
#error "the build defines ZELVOR_WEBVIEW2_TARGET_VERSION from the WebView2 SDK"
#endif
constexpr wchar_t kTargetCompatibleBrowserVersion[] = ZELVOR_WEBVIEW2_TARGET_VERSION;

// The engine frees what a getter returns with CoTaskMemFree.
HRESULT copyOut(const std::wstring& text, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*value == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*value, text.c_str(), bytes);
  return S_OK;
}

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> EnvironmentOptions::make(std::wstring language,
                                                                 std::wstring additionalBrowserArguments) {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(
      new EnvironmentOptions(std::move(language), std::move(additionalBrowserArguments)));
}

EnvironmentOptions::EnvironmentOptions(std::wstring language, std::wstring additionalBrowserArguments)
    : ComObject(IID_ICoreWebView2EnvironmentOptions),
      language_(std::move(language)),
      additionalBrowserArguments_(std::move(additionalBrowserArguments)),
      targetCompatibleBrowserVersion_(kTargetCompatibleBrowserVersion) {}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return copyOut(additionalBrowserArguments_, value);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  additionalBrowserArguments_ = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return copyOut(language_, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
  language_ = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return copyOut(targetCompatibleBrowserVersion_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  targetCompatibleBrowserVersion_ = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (allow == nullptr) return E_POINTER;
  *allow = allowSingleSignOn_;
  return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  allowSingleSignOn_ = allow;
  return S_OK;
}

std::wstring userInterfaceLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
  return name;
}

}  // namespace zelvor::windows
