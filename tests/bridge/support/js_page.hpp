// One document of a page, simulated in a bare JavaScriptCore context (no
// display needed): the injected scripts run in it for real, its posts are
// collected, and its console is recorded. Used from the test's thread only.
#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvor::testing {

class JsPage {
 public:
  explicit JsPage(std::string url);
  ~JsPage();
  JsPage(const JsPage&) = delete;
  JsPage& operator=(const JsPage&) = delete;

  // Runs `script`; returns the exception's message when it threw.
  std::optional<std::string> run(std::string_view script);
  // The JSON of an expression's value; "undefined" when it has none.
  std::string json(std::string_view expression);
  // Runs the timers set so far; returns how many ran.
  int runTimers();
  // The posts since the last call.
  std::vector<std::string> takePosted();

  std::vector<std::string> posted;  // every text posted through window.ipc, in order
  std::vector<std::string> errors;  // console.error
  std::vector<std::string> warnings;
  std::vector<std::string> logs;
  // Scripts that threw, by message, and exceptions reported as uncaught
  // through `reportError`, as a browser reports them.
  std::vector<std::string> exceptions;

 private:
  static void onPost(const char* text, JsPage* self);
  static void onConsole(const char* kind, const char* text, JsPage* self);
  static void onReported(const char* message, JsPage* self);

  JSCContext* context_;
  std::size_t taken_ = 0;
};

}  // namespace zelvor::testing
