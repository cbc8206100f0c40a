// The contract suite's platform part on Windows under Wine: the display Wine
// runs on, the Win32 platform with the stand-in web view (no WebView2
// runtime exists here), and the close button as the system delivers it
// (SC_CLOSE, then WM_CLOSE).
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "contract/support/contract_backend.hpp"
#include "platform/windows/utf16.hpp"
#include "platform/windows/win32_native_window.hpp"
#include "platform/windows/windows_platform.hpp"
#include "shell/utf8_path.hpp"
#include "support/stand_in_web_view.hpp"

namespace zelvor::contract {
namespace {

using namespace std::chrono_literals;

class WineDisplay final : public TestDisplay {};

struct FoundWindow {
  std::wstring title;
  HWND window = nullptr;
};

BOOL CALLBACK matchTitle(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<FoundWindow*>(data);
  if (IsWindowVisible(window) == FALSE) return TRUE;
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  if (!text.ends_with(found->title)) return TRUE;
  found->window = window;
  return FALSE;
}

}  // namespace

std::unique_ptr<TestDisplay> TestDisplay::start() {
  // Without a display Wine creates no window at all.
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (probe == nullptr) return nullptr;
  DestroyWindow(probe);
  return std::make_unique<WineDisplay>();
}

std::unique_ptr<Platform> makeContractPlatform() {
  auto records = std::make_shared<std::vector<std::shared_ptr<windows::testing::StandInRecord>>>();
  return std::make_unique<windows::WindowsPlatform>(windows::testing::standInWebViews(records));
}

bool hasWebEngine() { return false; }

ScratchFolder::ScratchFolder() {
  static int made = 0;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      pathFromUtf8("zelvor-contract-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
  std::filesystem::create_directories(folder);
  path_ = utf8FromPath(folder);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  std::filesystem::remove_all(pathFromUtf8(path_), ec);
}

int processId() { return static_cast<int>(GetCurrentProcessId()); }

std::string shownWindowTitled(const std::string& title) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  FoundWindow found{windows::wideFromUtf8(title)};
  while (std::chrono::steady_clock::now() < deadline) {
    EnumWindows(&matchTitle, reinterpret_cast<LPARAM>(&found));
    if (found.window != nullptr) return std::to_string(reinterpret_cast<std::uintptr_t>(found.window));
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

bool requestClose(const std::string& window) {
  // What the title bar's close button and Alt+F4 send.
  auto handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(window)));
  return PostMessageW(handle, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
}

}  // namespace zelvor::contract
