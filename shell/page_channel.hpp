// The page's one road to the host, the same on every backend: the web-view
// layer script, its per-process secret, and the host's reading of what the
// page posts. Portable text handling only, so it is testable without a
// display; a backend adds the one engine call that carries a text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvor {

// Posted by the layer script for the edge-resize of a frameless window; the
// window consumes them and never passes them to the bridge.
inline constexpr char kLeftMouseDownText[] = "__WEBVIEW_LEFT_MOUSE_DOWN__";
inline constexpr char kMouseMoveText[] = "__WEBVIEW_MOUSE_MOVE__";

// Drawn once per process from the system's random source: 32 hex digits.
const std::string& pageChannelSecret();

// The web-view layer script with `secret` filled in. `enginePost` is the
// backend's part: a script expression, evaluated once at document start in
// the top frame, giving a function that hands one string to the engine's
// message channel (for example a bound `postMessage` of the engine's handler).
std::string webviewLayerScript(std::string_view enginePost, std::string_view secret);

struct ChannelText {
  enum class Kind { Message, Close };
  Kind kind = Kind::Message;
  std::string text;
};

// What the page posted, or nothing when the text does not carry `secret`
// (a sub-frame, or page code calling the engine's channel directly).
std::optional<ChannelText> decodeChannelText(std::string_view raw, std::string_view secret);

// The two texts the host consumes before the bridge sees anything.
[[nodiscard]] bool isMouseText(std::string_view text);

}  // namespace zelvor
