// With no runtime to be found (no policy names one for this program), the
// loader refuses at once and never calls its handler: creation must fail
// then, not wait.
#include <gtest/gtest.h>

#include "platform/windows/webview2_host.hpp"

namespace zelvor::windows {
namespace {

TEST(WebView2WithoutRuntime, CreationFailsAtOnceWithTheLoadersError) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"ZelvorNoRuntimeParent";
  RegisterClassW(&windowClass);
  HWND parent = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr) << "no window: is there an X display?";

  // Were creation to wait for the handler, this would end the wait instead.
  const UINT_PTR watchdog = SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(3); });
  WindowSpec windowSpec;
  windowSpec.label = "main";
  windowSpec.webView.url = "https://portal.test/dealer/";
  windowSpec.webView.profileFolder = "C:\\users\\profiles\\no-runtime";
  windowSpec.webView.additionalBrowserArgs = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
  bool called = false;
  WebViewCallbacks callbacks;
  callbacks.navigationStarting = [&](const std::string&) { called = true; };
  auto host = createWebView2Host(parent, windowSpec, std::move(callbacks));
  KillTimer(nullptr, watchdog);

  ASSERT_FALSE(host);
  EXPECT_EQ(host.error().text.rfind("failed to create the web engine's environment: 0x80070002", 0), 0u)
      << host.error().text;
  EXPECT_FALSE(called);
  DestroyWindow(parent);
}

}  // namespace
}  // namespace zelvor::windows
