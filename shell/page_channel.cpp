/*
 * Prepares the script through which a page posts to the host, and decodes the posted texts. The
 * script and decodeChannelText must be given the same secret, or every post is dropped.
 */
#include "shell/page_channel.hpp"

#include <cstdint>
#include <random>

#include "text/replace_all.hpp"
#include "webview_layer_embedded.hpp"

namespace zelvor {

const std::string& pageChannelSecret() {
  // A function-local static is initialised once, even when several threads make the first call.
  static const std::string secret = [] {
    // std::random_device reads the system's random source (the kernel's on
    // Linux, the system generator on Windows).
    std::random_device source;
    constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Four 32-bit words give eight digits each, lowest four bits first: the word 0x1f adds
    // "f1000000".
    for (int i = 0; i < 4; ++i) {
      std::uint32_t word = source();
      for (int j = 0; j < 8; ++j, word >>= 4) out += kHex[word & 0xf];
    }
    return out;
  }();
  return secret;
}

std::string webviewLayerScript(std::string_view enginePost, std::string_view secret) {
  std::string script(scripts::kWebviewLayer);
  text::replaceAll(script, "__ZELVOR_ENGINE_POST__", enginePost);
  text::replaceAll(script, "__ZELVOR_SECRET__", secret);
  return script;
}

std::optional<ChannelText> decodeChannelText(std::string_view raw, std::string_view secret) {
  // The extra 1 guarantees a kind character after the secret, so the index below stays in range.
  if (secret.empty() || raw.size() < secret.size() + 1 || !raw.starts_with(secret)) return std::nullopt;
  const char kind = raw[secret.size()];
  std::string_view text = raw.substr(secret.size() + 1);
  if (kind == 'm') return ChannelText{ChannelText::Kind::Message, std::string(text)};
  if (kind == 'c') return ChannelText{ChannelText::Kind::Close, {}};
  return std::nullopt;
}

bool isMouseText(std::string_view text) { return text == kLeftMouseDownText || text == kMouseMoveText; }

}  // namespace zelvor
