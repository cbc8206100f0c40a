// Carrying out the Window module's queries: the target window is resolved
// from its label, and the query itself runs on the UI thread, which owns
// every window, while the calling worker waits for the answer.
#pragma once

#include <optional>
#include <string>

#include "bridge/json_values.hpp"
#include "bridge/module_context.hpp"
#include "shell/error.hpp"

namespace zelvor {
class NativeWindow;
}

namespace zelvor::bridge {

enum class WindowQuery;

inline constexpr std::string_view kWebviewNotFound = "webview not found: invalid label or it was closed";
inline constexpr std::string_view kFailedToSend = "runtime error: failed to send message to the webview";
inline constexpr std::string_view kFailedToReceive = "runtime error: failed to receive message from webview";

// UI thread. The query's answer in its page shape.
Json answerWindowQuery(const NativeWindow& window, WindowQuery query);

// Task thread (or the UI thread, which then asks the window directly).
// No label means the window whose page called.
Result<Json> runWindowQuery(const ModuleContext& context, const std::optional<std::string>& label, WindowQuery query);

}  // namespace zelvor::bridge
