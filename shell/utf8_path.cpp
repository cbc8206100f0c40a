/*
 * Converts through std::u8string, whose character type tells std::filesystem that the bytes are
 * UTF-8; the join and file-name helpers build on the two conversions.
 */
#include "shell/utf8_path.hpp"

namespace zelvor {

std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// An absolute `name` replaces `folder`, as the path operator defines.
std::string joinUtf8Path(std::string_view folder, std::string_view name) {
  return utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(name));
}

std::string utf8FileName(std::string_view path) { return utf8FromPath(pathFromUtf8(path).filename()); }

}  // namespace zelvor
