// The web engine of this build until the WebView2 glue arrives: every web
// view fails as WebView2 does on a system without its runtime (the loader's
// diagnostic on the debugger output, "file not found" from the environment),
// so start-up ends with status 101 and no dialog.
#include <windows.h>

#include <cstdio>

#include "platform/windows/utf16.hpp"
#include "platform/windows/windows_platform.hpp"

namespace zelvor::windows {

WebViewFactory defaultWebViewFactory() {
  return [](HWND, const WindowSpec&, WebViewCallbacks) -> Result<std::unique_ptr<WebViewHost>> {
    OutputDebugStringW(
        L"WebView2: Failed to find an installed WebView2 runtime or non-stable Microsoft Edge installation.\n");
    const HRESULT missing = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    char code[32];
    std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(missing));
    return fail("failed to create the WebView2 environment: " + systemMessage(static_cast<DWORD>(missing)) +
                " (HRESULT " + code + ")");
  };
}

}  // namespace zelvor::windows
