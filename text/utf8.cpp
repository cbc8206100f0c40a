/*
 * Checks and repairs UTF-8 one step at a time. A single stepper judges each position and reports
 * how many bytes to skip; the validator stops at the first bad step, while the lossy converter
 * writes a replacement and carries on. That length is at least 1, so both loops end.
 */
#include "text/utf8.hpp"

namespace zelvor::text {

Utf8Step nextUtf8(std::string_view bytes, std::size_t at) {
  auto b = static_cast<unsigned char>(bytes[at]);
  if (b < 0x80) return {1, true};
  std::size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) low = 0xA0;   // no overlong forms
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) low = 0x90;   // no overlong forms
    if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Continuation bytes 80 to BF, C0, C1 and F5 to FF cannot start a character.
    return {1, false};
  }
  std::size_t taken = 1;
  for (std::size_t k = 0; k < need; ++k) {
    if (at + taken >= bytes.size()) return {taken, false};
    auto c = static_cast<unsigned char>(bytes[at + taken]);
    unsigned char lo = k == 0 ? low : 0x80, hi = k == 0 ? high : 0xBF;
    // The offending byte stays uncounted, so the next step begins on it: E2 82 41 yields an
    // invalid step of 2, then a valid "A".
    if (c < lo || c > hi) return {taken, false};
    ++taken;
  }
  return {taken, true};
}

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    Utf8Step step = nextUtf8(bytes, at);
    if (!step.valid) return false;
    at += step.length;
  }
  return true;
}

std::string utf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    Utf8Step step = nextUtf8(bytes, at);
    if (step.valid) {
      out.append(bytes.substr(at, step.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    at += step.length;
  }
  return out;
}

}  // namespace zelvor::text
