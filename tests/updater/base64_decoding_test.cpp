// The base64 decoder's results and fault texts, which reach the page after
// "Signature decoding error: ".
#include <gtest/gtest.h>

#include <random>

#include "updater/base64.hpp"

namespace zelvor::updater {
namespace {

struct DecodeCase {
  std::string input;
  std::string expected;  // decoded bytes, or the fault text when `fails`
  bool fails;
};

TEST(Base64Decoding, AcceptsCanonicalTextAndNamesEachFault) {
  const std::vector<DecodeCase> cases = {
      {"", "", false},
      {"QQ==", "A", false},
      {"QUI=", "AB", false},
      {"QUJD", "ABC", false},
      {"QUJDRA==", "ABCD", false},
      {"aGVsbG8gd29ybGQ=", "hello world", false},
      {"+/+/", "\xfb\xff\xbf", false},
      // missing or short padding
      {"QQ", "Invalid padding", true},
      {"QUI", "Invalid padding", true},
      {"QQ=", "Invalid padding", true},
      {"QUJDRA", "Invalid padding", true},
      // a lone final character: the length, unless the character itself is foreign
      {"Q", "Invalid input length.", true},
      {"QUJDR", "Invalid input length.", true},
      {"QUJD\n", "Invalid byte 10, offset 4.", true},
      {"QUJDQUJD ", "Invalid byte 32, offset 8.", true},
      // foreign characters, reported with byte value and offset in decimal
      {"QU@D", "Invalid byte 64, offset 2.", true},
      {"QUJ\xff", "Invalid byte 255, offset 3.", true},
      {"QU-_", "Invalid byte 45, offset 2.", true},
      {"QUJD\r\nQUJD", "Invalid byte 13, offset 4.", true},
      // padding out of place
      {"Q===", "Invalid byte 61, offset 1.", true},
      {"=QUJ", "Invalid byte 61, offset 0.", true},
      {"QQ==QQ==", "Invalid byte 61, offset 2.", true},
      {"QUJD=QUJ", "Invalid byte 61, offset 4.", true},
      {"QU=DQUJDQUJD", "Invalid byte 61, offset 2.", true},
      {"QUJDQUJD====", "Invalid byte 61, offset 8.", true},
      // set bits past the last whole byte
      {"QR==", "Invalid last symbol 82, offset 1.", true},
      {"QUJ=", "Invalid last symbol 74, offset 2.", true},
      {"QUJDQUJDQUJDQR==", "Invalid last symbol 82, offset 13.", true},
  };
  for (const auto& c : cases) {
    auto decoded = decodeBase64(c.input);
    if (c.fails) {
      ASSERT_FALSE(decoded.has_value()) << "input " << c.input;
      EXPECT_EQ(decoded.error().text, c.expected) << "input " << c.input;
    } else {
      ASSERT_TRUE(decoded.has_value()) << "input " << c.input << ": " << decoded.error().text;
      EXPECT_EQ(*decoded, c.expected) << "input " << c.input;
    }
  }
}

TEST(Base64Decoding, RoundTripsEveryLengthOfRandomBytes) {
  std::mt19937 random(7);
  for (std::size_t length = 0; length < 300; ++length) {
    std::string bytes(length, '\0');
    for (auto& b : bytes) {
      b = static_cast<char>(random() & 0xFF);
    }
    const auto encoded = encodeBase64(bytes);
    ASSERT_EQ(encoded.size() % 4, 0u);
    auto decoded = decodeBase64(encoded);
    ASSERT_TRUE(decoded.has_value()) << encoded << ": " << decoded.error().text;
    EXPECT_EQ(*decoded, bytes);
  }
}

}  // namespace
}  // namespace zelvor::updater
