#include "support/stand_in_engine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string_view>

namespace zelvor::testing {
namespace {

// Splits the running program's path at its last slash: C:\t\app.exe stores app.exe in *name and
// returns C:\t, without a trailing slash.
std::wstring ownFolderAndName(std::wstring* name) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring full(path);
  const std::size_t slash = full.find_last_of(L"\\/");
  *name = full.substr(slash + 1);
  return full.substr(0, slash);
}

// Looks up one export and casts it to the caller's function type. Nothing checks the signature, so
// Fn must match the export exactly.
template <typename Fn>
Fn control(HMODULE module, const char* name) {
  auto* found = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (found == nullptr) {
    ADD_FAILURE() << "the stand-in engine does not export " << name;
    // ADD_FAILURE only records the failure and carries on, so the abort is what keeps a null
    // pointer from being called later.
    std::abort();
  }
  return found;
}

}  // namespace

StandInEngine& StandInEngine::instance() {
  static StandInEngine* engine = [] {
    std::wstring exeName;
    const std::wstring runtime = ownFolderAndName(&exeName) + L"\\webview2-stand-in-runtime";
    // The loader's documented machine policy: a fixed-version runtime folder
    // for the program of this name. (Its environment variable of the same
    // meaning is not honoured under Wine; the policy is.)
    HKEY key = nullptr;
    const LSTATUS opened =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder",
                        0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (opened != ERROR_SUCCESS) {
      ADD_FAILURE() << "cannot write the loader's policy key: " << opened;
      std::abort();
    }
    RegSetValueExW(key, exeName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(runtime.c_str()),
                   static_cast<DWORD>((runtime.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    const std::wstring dll = runtime + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    HMODULE module = LoadLibraryW(dll.c_str());
    if (module == nullptr) {
      ADD_FAILURE() << "cannot load the stand-in engine: " << GetLastError();
      std::abort();
    }
    auto* e = new StandInEngine;
    e->reset_ = control<StandInResetFn>(module, "zelvorStandInReset");
    e->calls_ = control<StandInCallsFn>(module, "zelvorStandInCalls");
    e->failStep_ = control<StandInFailStepFn>(module, "zelvorStandInFailStep");
    e->navigationStarting_ = control<StandInNavigationStartingFn>(module, "zelvorStandInNavigationStarting");
    e->navigationCompleted_ = control<StandInNavigationCompletedFn>(module, "zelvorStandInNavigationCompleted");
    e->webMessage_ = control<StandInWebMessageFn>(module, "zelvorStandInWebMessage");
    e->resourceRequest_ = control<StandInResourceRequestFn>(module, "zelvorStandInResourceRequest");
    e->windowCloseRequested_ = control<StandInWindowCloseRequestedFn>(module, "zelvorStandInWindowCloseRequested");
    e->serverCertificateError_ =
        control<StandInServerCertificateErrorFn>(module, "zelvorStandInServerCertificateError");
    e->liveObjects_ = control<StandInLiveObjectsFn>(module, "zelvorStandInLiveObjects");
    e->pageWindow_ = control<StandInPageWindowFn>(module, "zelvorStandInPageWindow");
    return e;
  }();
  return *engine;
}

std::vector<std::string> StandInEngine::calls() const {
  // The first call, with no buffer, only asks for the size, which counts a terminator that is
  // dropped after the second call.
  std::string all(calls_(nullptr, 0), '\0');
  calls_(all.data(), all.size());
  all.resize(all.size() - 1);
  std::vector<std::string> out;
  for (std::size_t at = 0; at < all.size();) {
    // Each entry must end with the separator, the last one too: "a\x1eb\x1e" gives "a" and "b",
    // then at is 4 and the loop ends. Without a final separator, npos + 1 would wrap to 0 and
    // restart the scan.
    const std::size_t end = all.find('\x1e', at);
    out.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

StandInEngine::CertificateAnswer StandInEngine::serverCertificateError(
    const std::wstring& uri, int errorStatus, const std::wstring& certificatePem,
    const std::vector<std::wstring>& issuerChainPem) {
  std::wstring chain;
  for (const std::wstring& pem : issuerChainPem) chain += (chain.empty() ? L"" : L"\x1e") + pem;
  CertificateAnswer answer;
  answer.handlers =
      serverCertificateError_(uri.c_str(), errorStatus, certificatePem.c_str(), chain.c_str(), &answer.action);
  return answer;
}

TestParentWindow::TestParentWindow(int clientWidth, int clientHeight) {
  // Registered once per process, because registering the same class name again would fail.
  static const bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZelvorTestParent";
    return RegisterClassW(&windowClass) != 0;
  }();
  EXPECT_TRUE(registered);
  // Hidden unless a test shows it: Wine waits up to two seconds for a window
  // manager to unmap a shown top-level window on destruction, and Xvfb has none.
  window_ = CreateWindowExW(0, L"ZelvorTestParent", L"web view parent", WS_POPUP | WS_CLIPCHILDREN, 0, 0, clientWidth,
                            clientHeight, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(window_, nullptr) << "no window: is there an X display?";
}

TestParentWindow::~TestParentWindow() {
  // A test may already have destroyed the window, hence the IsWindow check.
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

bool pumpUntil(const std::function<bool()>& done, DWORD deadlineMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps. The
    // condition is tested first, so one that already holds succeeds whatever the deadline.
    if (GetTickCount() - start > deadlineMs) return false;
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      // Sleeps until input arrives, but at most 50 ms, so a condition that changes without a
      // message is still noticed.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
  }
  return true;
}

bool drainMessages() {
  return pumpUntil([] {
    MSG msg;
    // Only peeks, leaving the message for pumpUntil to remove and dispatch. Messages posted by
    // handlers along the way are therefore drained too.
    return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  });
}

}  // namespace zelvor::testing
