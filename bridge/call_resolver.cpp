#include "bridge/call_resolver.hpp"

#include "bridge/bridge_texts.hpp"
#include "bridge/process_names.hpp"
#include "shell/window.hpp"

namespace zelvor::bridge {

std::string replyArgument(const std::string& json, std::size_t formLimit) {
  if (json.size() <= kLiteralReplyLimit || (json.front() != '{' && json.front() != '[')) return json;
  std::size_t escapes = 0;
  for (char c : json) {
    if (c == '\\' || c == '\'') ++escapes;
  }
  const std::string open = "window[\"" + processNames().jsonParser + "\"]('";
  constexpr std::string_view kClose = "')";
  std::size_t formSize = open.size() + json.size() + escapes + kClose.size();
  if (formSize >= formLimit) return json;
  std::string form;
  form.reserve(formSize);
  form += open;
  for (char c : json) {
    if (c == '\\' || c == '\'') form += '\\';
    form += c;
  }
  form += kClose;
  return form;
}

std::string replyScript(std::uint64_t id, std::string_view argument) {
  // One expression, no function to compile: the engine parses a fresh script
  // for every reply, and this form measured about 12% more round trips.
  const std::string property = "window[\"_" + std::to_string(id) + "\"]";
  std::string script = property + "?" + property + "(";
  script += argument;
  script += "):console.warn(" + jsonStringLiteral(missingCallbackWarning(std::to_string(id))) + ")";
  return script;
}

void CallResolver::resolve(const Json& value) { deliver(callback_, value); }

void CallResolver::reject(const Json& value) { deliver(error_, value); }

void CallResolver::deliver(std::uint64_t id, const Json& value) {
  if (used_) return;
  auto window = window_.lock();
  if (!window) {
    used_ = true;
    return;
  }
  auto json = compactJson(value);
  std::string script =
      json ? replyScript(id, replyArgument(*json)) : replyScript(error_, jsonStringLiteral(json.error().text));
  // Used only once the reply exists: a reply that could not be written (out
  // of memory) leaves the resolver to deliver the call's failure instead.
  used_ = true;
  // A window that is closing cannot take the reply; nobody is left to see it.
  (void)window->evaluateScript(std::move(script));
}

}  // namespace zelvor::bridge
