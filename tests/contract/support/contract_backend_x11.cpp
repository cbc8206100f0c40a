// The contract suite's platform part on GTK: a private Xvfb per test, the
// tools a user's desktop has (xdotool), the close button as a window
// manager sends it.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "contract/support/close_request.hpp"
#include "contract/support/contract_backend.hpp"
#include "e2e/support/child_process.hpp"

namespace zelvor::contract {
namespace {

using namespace std::chrono_literals;

// DISPLAY is set in the process environment because later steps find the display there: xdotool as
// a child process and requestClose through getenv. The name is read from the member display_,
// since the parameter has already been moved from when the constructor body runs.
class PrivateX11Display final : public TestDisplay {
 public:
  explicit PrivateX11Display(e2e::PrivateDisplay display) : display_(std::move(display)) {
    ::setenv("DISPLAY", display_.name.c_str(), 1);
  }
  e2e::PrivateDisplay display_;
};

}  // namespace

std::unique_ptr<TestDisplay> TestDisplay::start() {
  auto display = e2e::startPrivateDisplay();
  if (!display) return nullptr;
  return std::make_unique<PrivateX11Display>(std::move(*display));
}

std::unique_ptr<Platform> makeContractPlatform() { return makePlatform(); }

bool hasWebEngine() { return true; }

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelvor-contract-XXXXXX").string();
  // mkdtemp creates the folder and overwrites the six X characters in place, so the pattern must
  // be a writable string. On failure path_ is left unset.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

int processId() { return static_cast<int>(::getpid()); }

std::string shownWindowTitled(const std::string& title) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    // xdotool reads the name as a regular expression, so the added $ makes this a match on the end
    // of the title. Of several matches, only the first output line is returned.
    std::string found = e2e::runTool({"xdotool", "search", "--onlyvisible", "--name", title + "$"});
    if (auto end = found.find('\n'); end != std::string::npos && end > 0) return found.substr(0, end);
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

bool requestClose(const std::string& window) {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && sendCloseRequest(display, std::stoul(window));
}

}  // namespace zelvor::contract
