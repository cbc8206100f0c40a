// The UI loop on the Win32 message queue of the thread that creates it. Other
// threads wake it with a message posted to a hidden message-only window of a
// class of its own; the window procedure then drains the UI request queue.
#pragma once

#include <windows.h>

#include <mutex>

#include "shell/platform.hpp"

namespace zelvor::windows {

class Win32Loop final : public UiLoop {
 public:
  // UI thread. Fails when the message-only window cannot be created.
  static Result<std::unique_ptr<Win32Loop>> create(UiThread& ui);
  ~Win32Loop() override;

  bool wake() override;  // any thread
  int run(Driver& driver) override;
  void exit(int code) override;

  // The hidden window that receives the wake-ups (tests post to it directly).
  [[nodiscard]] HWND requestWindow() const;

 private:
  explicit Win32Loop(UiThread& ui);
  static LRESULT CALLBACK requestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  UiThread& ui_;
  mutable std::mutex mutex_;  // guards requestWindow_ against a wake-up racing the loop's end
  HWND requestWindow_ = nullptr;
  int exitCode_ = 0;
  bool exiting_ = false;
};

}  // namespace zelvor::windows
