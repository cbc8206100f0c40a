// The decoder works in the same two stages whose fault offsets the page
// protocol shows: every whole 8-character group before the last group may
// hold only alphabet characters; only the last group (1 to 8 characters) may
// end in padding, and its padding and trailing bits are checked there.
#include "updater/base64.hpp"

#include <array>
#include <cstdint>

namespace zelvor::updater {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies outside 0 to 63, so it cannot be mistaken for a symbol's value.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

// Inverts the alphabet at compile time. "=" keeps the invalid mark, which is why padding before
// the last group is reported as an invalid byte.
constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::uint8_t i = 0; i < 64; ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = i;
  }
  return table;
}
constexpr auto kTable = makeTable();

// The cast keeps bytes above 7F from becoming negative indexes where char is signed.
std::uint8_t value(char c) { return kTable[static_cast<unsigned char>(c)]; }

std::unexpected<Error> invalidByte(std::size_t offset, char byte) {
  return fail("Invalid byte " + std::to_string(static_cast<unsigned char>(byte)) + ", offset " +
              std::to_string(offset) + ".");
}

}  // namespace

Result<std::string> decodeBase64(std::string_view text) {
  if (text.empty()) {
    return std::string();
  }
  if (text.size() % 4 == 1) {
    // A stray final character (often a line break) says more than the length.
    const char last = text.back();
    if (last != kPad && value(last) == kInvalid) {
      return invalidByte(text.size() - 1, last);
    }
    return fail("Invalid input length.");
  }

  // A multiple of 8 keeps a full last group, so the tail is never empty: length 12 splits into 8
  // and 4, length 16 into 8 and 8.
  const std::size_t tail = text.size() % 8 == 0 ? 8 : text.size() % 8;
  const std::size_t tailStart = text.size() - tail;
  for (std::size_t i = 0; i < tailStart; ++i) {
    if (value(text[i]) == kInvalid) {
      return invalidByte(i, text[i]);
    }
  }

  std::uint64_t bits = 0;  // the tail's symbols packed from the top
  std::size_t symbols = 0;
  std::size_t padding = 0;
  std::size_t firstPadding = 0;
  char lastSymbol = 0;
  for (std::size_t i = 0; i < tail; ++i) {
    const char c = text[tailStart + i];
    if (c == kPad) {
      // Padding may only stand in the last two places of a quad.
      if (i % 4 < 2) {
        // Once padding has begun, the fault is placed at its first character: "AA======" reports
        // offset 2, although the check trips at 4.
        return invalidByte(tailStart + (padding > 0 ? firstPadding : i), c);
      }
      if (padding == 0) {
        firstPadding = i;
      }
      ++padding;
      continue;
    }
    if (padding > 0) {
      // A symbol after padding puts the blame on the padding: "AB=C" reports "=" at offset 2.
      return invalidByte(tailStart + firstPadding, kPad);
    }
    const std::uint8_t v = value(c);
    if (v == kInvalid) {
      return invalidByte(tailStart + i, c);
    }
    lastSymbol = c;
    // The first symbol fills bits 63 to 58, the eighth bits 21 to 16.
    bits |= static_cast<std::uint64_t>(v) << (64 - (symbols + 1) * 6);
    ++symbols;
  }
  // Catches quads left short, padded or not: both "AB" and "AB=" end here.
  if ((padding + symbols) % 4 != 0) {
    return fail("Invalid padding");
  }

  std::size_t usefulBits = 0;
  // Six bits per symbol, rounded down to whole bytes: 3 symbols carry 18 bits, of which 16 are
  // useful.
  switch (symbols) {
    case 0: usefulBits = 0; break;
    case 2: usefulBits = 8; break;
    case 3: usefulBits = 16; break;
    case 4: usefulBits = 24; break;
    case 6: usefulBits = 32; break;
    case 7: usefulBits = 40; break;
    case 8: usefulBits = 48; break;
    default: return fail("Invalid input length.");  // one lone symbol in a quad
  }
  // Masks the bits below the last whole byte. "QQ==" leaves them zero and decodes to "A"; "QR=="
  // would give the same byte but leaves 0001 set, so it is refused with symbol 82, offset 1.
  const std::uint64_t unused = usefulBits == 0 ? ~std::uint64_t{0} : (~std::uint64_t{0} >> usefulBits);
  if ((bits & unused) != 0) {
    return fail("Invalid last symbol " + std::to_string(static_cast<unsigned char>(lastSymbol)) + ", offset " +
                std::to_string(tailStart + symbols - 1) + ".");
  }

  std::string out;
  out.reserve(text.size() / 4 * 3);
  // Old bits simply run off the top of acc, since only the lowest accBits still count. tailStart
  // is a multiple of 8 symbols, or 6 bytes, so accBits is back at 0 after the loop and nothing
  // carries over into the tail.
  std::uint32_t acc = 0;
  int accBits = 0;
  for (std::size_t i = 0; i < tailStart; ++i) {
    acc = (acc << 6) | value(text[i]);
    accBits += 6;
    if (accBits >= 8) {
      accBits -= 8;
      out.push_back(static_cast<char>((acc >> accBits) & 0xFF));
    }
  }
  for (std::size_t i = 0; i < usefulBits / 8; ++i) {
    out.push_back(static_cast<char>((bits >> (56 - i * 8)) & 0xFF));
  }
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  // Rounds up to whole quads: 4 bytes need 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  // One or two bytes remain, and the places of the absent ones stay zero, which gives the clear
  // trailing bits that decodeBase64 insists on. The byte 41 becomes n = 410000 hex, then two
  // symbols of value 16 and two pads: "QQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) {
      n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    }
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : kPad);
    out.push_back(kPad);
  }
  return out;
}

}  // namespace zelvor::updater
