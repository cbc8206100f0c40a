// The tests' handle on the stand-in web engine: names the stand-in runtime
// folder in the loader's policy for this test program, loads the stand-in
// DLL from there (the loader later finds the same loaded copy) and wraps its
// test controls. UI thread (the test's main thread) only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "stand_in_control.h"

namespace zelvor::testing {

class StandInEngine {
 public:
  // Loads the stand-in once per process; fails the test when it cannot.
  static StandInEngine& instance();

  void reset() { reset_(); }
  [[nodiscard]] std::vector<std::string> calls() const;
  void failStep(StandInStep step, StandInFailure failure) { failStep_(step, failure); }
  int navigationStarting(const std::wstring& uri) { return navigationStarting_(uri.c_str()); }
  int navigationCompleted(bool success) { return navigationCompleted_(success ? 1 : 0); }
  int webMessage(const std::wstring& source, const std::wstring& text, bool asString) {
    return webMessage_(source.c_str(), text.c_str(), asString ? 1 : 0);
  }
  // True when a handler answered the request.
  bool resourceRequest(const std::wstring& uri) {
    int answered = 0;
    resourceRequest_(uri.c_str(), &answered);
    return answered != 0;
  }
  int windowCloseRequested() { return windowCloseRequested_(); }
  struct CertificateAnswer {
    int handlers = 0;
    int action = 0;  // COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION
  };
  CertificateAnswer serverCertificateError(const std::wstring& uri, int errorStatus, const std::wstring& certificatePem,
                                           const std::vector<std::wstring>& issuerChainPem);
  [[nodiscard]] int liveObjects() const { return liveObjects_(); }
  [[nodiscard]] HWND pageWindow() const { return pageWindow_(); }

 private:
  StandInEngine() = default;

  StandInResetFn reset_ = nullptr;
  StandInCallsFn calls_ = nullptr;
  StandInFailStepFn failStep_ = nullptr;
  StandInNavigationStartingFn navigationStarting_ = nullptr;
  StandInNavigationCompletedFn navigationCompleted_ = nullptr;
  StandInWebMessageFn webMessage_ = nullptr;
  StandInResourceRequestFn resourceRequest_ = nullptr;
  StandInWindowCloseRequestedFn windowCloseRequested_ = nullptr;
  StandInServerCertificateErrorFn serverCertificateError_ = nullptr;
  StandInLiveObjectsFn liveObjects_ = nullptr;
  StandInPageWindowFn pageWindow_ = nullptr;
};

// A plain top-level window with a client area of the given size, hidden; the
// web view's parent in the tests. Destroyed with the object unless gone already.
class TestParentWindow {
 public:
  TestParentWindow(int clientWidth, int clientHeight);
  TestParentWindow(const TestParentWindow&) = delete;
  TestParentWindow& operator=(const TestParentWindow&) = delete;
  ~TestParentWindow();
  [[nodiscard]] HWND handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// UI thread. Dispatches messages until `done` or the deadline; false on the deadline.
bool pumpUntil(const std::function<bool()>& done, DWORD deadlineMs = 20000);
// UI thread. Dispatches until the queue is empty; false on the deadline.
bool drainMessages();

}  // namespace zelvor::testing
