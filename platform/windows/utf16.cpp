/*
 * Converts text in two calls, one that measures and one that fills a string of exactly that size,
 * and turns system error codes into readable UTF-8.
 */
#include "platform/windows/utf16.hpp"

namespace zelvor::windows {

std::wstring wideFromUtf8(std::string_view text) {
  // The system call treats a zero length as an error, so empty text never reaches it.
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::optional<std::string> utf8FromWide(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  // With WC_ERR_INVALID_CHARS a lone surrogate makes the measuring call return 0.
  if (size <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer and stores its address through the cast pointer; it is copied
  // before LocalFree. Inserts such as %1 stay as text, since no arguments are passed.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return "error " + std::to_string(code);
  return utf8FromWide(text).value_or("error " + std::to_string(code));
}

}  // namespace zelvor::windows
