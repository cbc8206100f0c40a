// What the backend-contract suite needs that differs by platform: the
// display its windows go to, the platform under test (with a stand-in web
// engine where the build has none), a scratch folder, and the user's part
// (finding a shown window by its title, the close button).
// contract_backend_x11.cpp serves the GTK backend, contract_backend_windows.cpp
// the Win32 one under Wine.
#pragma once

#include <memory>
#include <string>

#include "shell/platform.hpp"

namespace zelvor::contract {

// The display of one test. GTK: an Xvfb of the test's own, so keys pressed
// for one test never reach another's window. Windows: the display Wine was
// started on (a Wine process cannot change it).
class TestDisplay {
 public:
  virtual ~TestDisplay() = default;
  // Nothing when no display can be had.
  static std::unique_ptr<TestDisplay> start();
};

std::unique_ptr<Platform> makeContractPlatform();

// Whether the platform under test runs a real web engine (pages, scripts);
// without one, the window's page is a stand-in that runs nothing.
bool hasWebEngine();

// A fresh folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int processId();

// The shown top-level window whose title ends with `title`, as the window
// system names it (an X window id, or an HWND in decimal); empty when none
// appears within 30 s. Any thread.
std::string shownWindowTitled(const std::string& title);

// The close button, as the window system reports it to the window. Any thread.
bool requestClose(const std::string& window);

}  // namespace zelvor::contract
