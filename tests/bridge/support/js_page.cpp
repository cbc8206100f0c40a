/*
 * Gives page scripts a real JavaScriptCore context and turns what they do into C++ vectors a test
 * can read. The constructor publishes native callbacks as `__testNative` and then runs the prelude
 * script; from there, page calls reach the static handlers, which append to the public vectors.
 * `run` and `json` both clear a pending exception before returning, so one failing script does not
 * show up as the failure of the next.
 */
#include "bridge/support/js_page.hpp"

#include <fstream>
#include <sstream>

namespace zelvor::testing {
namespace {

// Read from the source tree at run time; a file that cannot be opened gives an empty script.
std::string readPrelude() {
  std::ifstream in(ZELVOR_SOURCE_DIR "/tests/bridge/support/page_prelude.js");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

JsPage::JsPage(std::string url) : context_(jsc_context_new()) {
  JSCValue* native = jsc_value_new_object(context_, nullptr, nullptr);
  // `this` is the user data, passed to the handler after the script's own arguments, so the page
  // must stay at one address while its context lives.
  JSCValue* post = jsc_value_new_function(context_, "post", reinterpret_cast<GCallback>(&JsPage::onPost), this, nullptr,
                                          G_TYPE_NONE, 1, G_TYPE_STRING);
  JSCValue* console = jsc_value_new_function(context_, "console", reinterpret_cast<GCallback>(&JsPage::onConsole), this,
                                             nullptr, G_TYPE_NONE, 2, G_TYPE_STRING, G_TYPE_STRING);
  JSCValue* reported = jsc_value_new_function(context_, "exception", reinterpret_cast<GCallback>(&JsPage::onReported),
                                              this, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
  JSCValue* address = jsc_value_new_string(context_, url.c_str());
  jsc_value_object_set_property(native, "post", post);
  jsc_value_object_set_property(native, "console", console);
  jsc_value_object_set_property(native, "exception", reported);
  jsc_value_object_set_property(native, "url", address);
  // Has to be set before the prelude runs.
  jsc_context_set_value(context_, "__testNative", native);
  g_object_unref(address);
  g_object_unref(reported);
  g_object_unref(console);
  g_object_unref(post);
  g_object_unref(native);
  // A prelude fault shows in `exceptions`, which every test expects empty.
  (void)run(readPrelude());
}

JsPage::~JsPage() { g_object_unref(context_); }

// A null text is still recorded, as an empty string, so the number of posts stays right.
void JsPage::onPost(const char* text, JsPage* self) { self->posted.emplace_back(text ? text : ""); }

void JsPage::onReported(const char* message, JsPage* self) { self->exceptions.emplace_back(message ? message : ""); }

void JsPage::onConsole(const char* kind, const char* text, JsPage* self) {
  std::string_view which = kind ? kind : "";
  std::string line = text ? text : "";
  if (which == "error") {
    self->errors.push_back(std::move(line));
  } else if (which == "warn") {
    self->warnings.push_back(std::move(line));
  } else {
    self->logs.push_back(std::move(line));
  }
}

std::optional<std::string> JsPage::run(std::string_view script) {
  JSCValue* result = jsc_context_evaluate(context_, script.data(), static_cast<gssize>(script.size()));
  if (result) g_object_unref(result);
  JSCException* exception = jsc_context_get_exception(context_);
  if (!exception) return std::nullopt;
  // Copied before the clear, because the text belongs to the exception object.
  std::string message = jsc_exception_get_message(exception);
  jsc_context_clear_exception(context_);
  exceptions.push_back(message);
  return message;
}

std::string JsPage::json(std::string_view expression) {
  // The parentheses make `{a: 1}` parse as an object literal instead of a block.
  std::string script = "(" + std::string(expression) + ")";
  JSCValue* value = jsc_context_evaluate(context_, script.c_str(), static_cast<gssize>(script.size()));
  std::string out = "undefined";
  if (jsc_context_get_exception(context_)) {
    // Returned to the caller only; unlike `run`, this adds nothing to `exceptions`.
    out = std::string("exception: ") + jsc_exception_get_message(jsc_context_get_exception(context_));
    jsc_context_clear_exception(context_);
  } else if (value && !jsc_value_is_undefined(value)) {
    char* text = jsc_value_to_json(value, 0);
    if (text) {
      out = text;
      g_free(text);
    }
  }
  if (value) g_object_unref(value);
  return out;
}

int JsPage::runTimers() {
  std::string count = json("__testRunTimers()");
  return count == "undefined" ? 0 : std::stoi(count);
}

std::vector<std::string> JsPage::takePosted() {
  // `posted` keeps everything and `taken_` marks what was handed out: with 5 posts and `taken_` at
  // 3, the last 2 are returned and `taken_` becomes 5. Shrinking `posted` below `taken_` would
  // make this range invalid.
  std::vector<std::string> taken(posted.begin() + static_cast<std::ptrdiff_t>(taken_), posted.end());
  taken_ = posted.size();
  return taken;
}

}  // namespace zelvor::testing
