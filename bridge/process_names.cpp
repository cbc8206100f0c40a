#include "bridge/process_names.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace zelvor::bridge {

std::string randomUuidV4() {
  // sodium_init is idempotent and thread-safe (1 means already done); it
  // fails only when the system has no random source, and then no name can
  // be unguessable.
  if (sodium_init() < 0) std::abort();
  std::array<std::uint8_t, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0f];
  }
  return text;
}

const ProcessNames& processNames() {
  static const ProcessNames names{randomUuidV4(), randomUuidV4(), randomUuidV4()};
  return names;
}

}  // namespace zelvor::bridge
