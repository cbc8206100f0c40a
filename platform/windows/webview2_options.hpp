// The environment's options object, our own COM class (the SDK's ready-made
// one needs WRL, which mingw lacks): the language, the additional browser
// arguments and the SDK's target runtime version, which the loader reads.
#pragma once

#include <WebView2.h>
#include <windows.h>

#include <string>

#include "platform/windows/com_object.hpp"

namespace zelvor::windows {

// Only the first options interface: the later ones' settings all keep
// their defaults, which is what the engine assumes when they are missing.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  static ComPtr<ICoreWebView2EnvironmentOptions> make(std::wstring language, std::wstring additionalBrowserArguments);

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  EnvironmentOptions(std::wstring language, std::wstring additionalBrowserArguments);

  std::wstring language_;
  std::wstring additionalBrowserArguments_;
  std::wstring targetCompatibleBrowserVersion_;
  BOOL allowSingleSignOn_ = FALSE;
};

// The user's interface language as a locale name ("zh-CN"); empty when the
// system has no name for it (the engine then picks its own).
std::wstring userInterfaceLanguage();

}  // namespace zelvor::windows
