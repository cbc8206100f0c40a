// Paths from and to UTF-8, the one place a path meets a text. Every text in
// the client is UTF-8; std::filesystem::path made from a std::string reads
// the bytes in the system's narrow encoding instead (the ANSI code page on
// Windows, where "张三" would become mojibake), so paths never go through it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zelvor {

[[nodiscard]] std::filesystem::path pathFromUtf8(std::string_view text);
[[nodiscard]] std::string utf8FromPath(const std::filesystem::path& path);

// `folder` joined with `name` by the system's separator, in UTF-8.
[[nodiscard]] std::string joinUtf8Path(std::string_view folder, std::string_view name);

// The last component of a UTF-8 path.
[[nodiscard]] std::string utf8FileName(std::string_view path);

}  // namespace zelvor
