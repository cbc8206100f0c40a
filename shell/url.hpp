// Absolute URLs, parsed once and kept as their normalised text.
// Percent-escapes are kept as they stand (the update endpoint relies on
// "%7B%7B" surviving a round trip).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/error.hpp"

namespace zelvor {

// Every "%" followed by two hexadecimal digits (either case) becomes that
// byte; any other "%" stays as it is. The result may be any bytes.
std::string percentDecode(std::string_view text);

class Url {
 public:
  // Accepts hierarchical URLs ("scheme://host/...") and opaque ones
  // ("mailto:x", "data:..."); the latter have no host.
  static Result<Url> parse(std::string_view text);

  // Standard relative resolution against this URL.
  [[nodiscard]] Result<Url> join(std::string_view relative) const;

  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] const std::string& scheme() const { return scheme_; }  // lower case
  [[nodiscard]] const std::string& host() const { return host_; }      // lower case, may be empty
  [[nodiscard]] std::optional<std::uint16_t> explicitPort() const { return port_; }
  // The explicit port, or the scheme's default (http 80, https 443).
  [[nodiscard]] std::optional<std::uint16_t> effectivePort() const;
  [[nodiscard]] const std::string& path() const { return path_; }

  // Same scheme, host and port (default ports resolved).
  [[nodiscard]] bool sameOrigin(const Url& other) const;

  friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

 private:
  static Result<Url> parseOnce(std::string_view text);

  std::string text_;
  std::string scheme_;
  std::string host_;
  std::optional<std::uint16_t> port_;
  std::string path_;
};

}  // namespace zelvor
