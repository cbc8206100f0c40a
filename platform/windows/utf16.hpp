// Text at the Win32 boundary: the client's UTF-8 to the system's UTF-16 and
// back, and the system's own message for an error code.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace zelvor::windows {

// Invalid UTF-8 becomes U+FFFD, as the client never hands the system such text.
[[nodiscard]] std::wstring wideFromUtf8(std::string_view text);

// Nothing when `text` is not valid UTF-16 (a lone surrogate).
[[nodiscard]] std::optional<std::string> utf8FromWide(std::wstring_view text);

// The system's message for `code`, without its trailing line break.
[[nodiscard]] std::string systemMessage(DWORD code);

}  // namespace zelvor::windows
