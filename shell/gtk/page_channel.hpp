// The page's channel to the host on this engine: the web-view layer script
// with its per-process secret, and the host's reading of what the page posts.
// Portable text handling only, so it is testable without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvor::gtk {

// Name of the engine's script message handler (window.webkit.messageHandlers.<name>).
inline constexpr char kPageChannelName[] = "zelvorIpc";

inline constexpr char kLeftMouseDownText[] = "__WEBVIEW_LEFT_MOUSE_DOWN__";
inline constexpr char kMouseMoveText[] = "__WEBVIEW_MOUSE_MOVE__";

// Drawn once per process from the system's random source: 32 hex digits.
const std::string& pageChannelSecret();

// The web-view layer script with the channel name and `secret` filled in.
std::string webviewLayerScript(std::string_view secret);

struct ChannelText {
  enum class Kind { Message, Close };
  Kind kind = Kind::Message;
  std::string text;
};

// What the page posted, or nothing when the text does not carry `secret`
// (a sub-frame, or page code calling the engine's handler directly).
std::optional<ChannelText> decodeChannelText(std::string_view raw, std::string_view secret);

// The two texts the host consumes before the bridge sees anything.
[[nodiscard]] bool isMouseText(std::string_view text);

}  // namespace zelvor::gtk
