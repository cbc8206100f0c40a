// The Windows platform until its window and web view arrive: start-up fails
// as it does when no web engine can be created, so the client ends with
// status 101 and shows nothing.
#include "shell/platform.hpp"

namespace zelvor {
namespace {

class MissingWindowBackend final : public Platform {
 public:
  Result<std::unique_ptr<UiLoop>> createLoop(UiThread&) override {
    return fail("the Windows window backend is not part of this build");
  }
  Result<std::unique_ptr<NativeWindow>> createWindow(const WindowSpec&, WindowSink&) override {
    return fail("the Windows window backend is not part of this build");
  }
  Result<std::string> localDataFolder() override {
    return fail("the Windows window backend is not part of this build");
  }
  void showQuestionBox(const QuestionBoxRequest&, std::move_only_function<void(bool)> answer) override {
    answer(false);
  }
  std::expected<void, OsError> openWithDefaultHandler(const std::string&) override {
    return std::unexpected(OsError{"the Windows window backend is not part of this build", 0});
  }
};

}  // namespace

std::unique_ptr<Platform> makePlatform() { return std::make_unique<MissingWindowBackend>(); }

}  // namespace zelvor
