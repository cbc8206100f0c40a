// The strict reader of page messages: what it accepts, and the description
// with line and column that the page sees after "JSON error: ".
#include <gtest/gtest.h>

#include "bridge/bridge_message.hpp"

namespace zelvor::bridge {
namespace {

// One row of a fault table: a text the reader must refuse and the exact words it must refuse it
// with.
struct BadMessage {
  // Taken as raw bytes, so a row may hold control characters or broken UTF-8 as well as bad JSON.
  std::string text;
  std::string description;
};

// Holds no state; it carries the parameter type, so that both tables below run through the same
// test body.
class MessageReaderFaults : public ::testing::TestWithParam<BadMessage> {};

TEST_P(MessageReaderFaults, DescribesTheFaultWithItsPosition) {
  auto message = readBridgeMessage(GetParam().text);
  // Must stop the test when the text was accepted, since the next line reads an error that exists
  // only after a refusal.
  ASSERT_FALSE(message) << GetParam().text;
  EXPECT_EQ(message.error().text, GetParam().description) << GetParam().text;
}

const std::string kIds = R"("callback":1,"error":2)";

// A scalar of the wrong type is reported at the last character of its token, a container at its
// opening bracket, a missing field at the closing brace. For example {"cmd":"a","callback": takes
// 22 columns, so -1 ends at column 24. The number 18446744073709551616 is 2^64, one past the
// largest u64; it is read as floating point and so fails as a wrong type, while -1 fails as a
// wrong value. In the last row five characters precede the brackets, so column 133 is the 128th
// bracket.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageReaderFaults,
    ::testing::Values(
        BadMessage{"", "EOF while parsing a value at line 1 column 0"},
        BadMessage{"  \n ", "EOF while parsing a value at line 2 column 1"},
        BadMessage{R"({"cmd":"greet","callback":1})", "missing field `error` at line 1 column 28"},
        BadMessage{R"({"callback":1,"error":2})", "missing field `cmd` at line 1 column 24"},
        BadMessage{"{\n\"cmd\":\"a\",\n\"error\":1\n}", "missing field `callback` at line 4 column 1"},
        BadMessage{R"({"cmd":"a","callback":1,"error":2} x)", "trailing characters at line 1 column 36"},
        BadMessage{R"({"cmd":"a","callback":1,"error":2}{})", "trailing characters at line 1 column 35"},
        BadMessage{R"({"cmd":"a","callback":"x","error":2})",
                   "invalid type: string \"x\", expected u64 at line 1 column 25"},
        BadMessage{R"({"cmd":"a","callback":-1,"error":2})",
                   "invalid value: integer `-1`, expected u64 at line 1 column 24"},
        BadMessage{R"({"cmd":"a","callback":1.5,"error":2})",
                   "invalid type: floating point `1.5`, expected u64 at line 1 column 25"},
        BadMessage{R"({"cmd":"a","callback":18446744073709551616,"error":2})",
                   "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 42"},
        BadMessage{R"({"cmd":"a","callback":null,"error":2})", "invalid type: null, expected u64 at line 1 column 26"},
        BadMessage{R"({"cmd":"a","callback":1,"error":[2]})",
                   "invalid type: sequence, expected u64 at line 1 column 33"},
        BadMessage{R"({"cmd":5,"callback":1,"error":2})",
                   "invalid type: integer `5`, expected a string at line 1 column 8"},
        BadMessage{R"({"cmd":{},"callback":1,"error":2})", "invalid type: map, expected a string at line 1 column 8"},
        BadMessage{R"({"cmd":"a","__hostModule":true,"callback":1,"error":2})",
                   "invalid type: boolean `true`, expected a string at line 1 column 30"},
        BadMessage{R"({"cmd":"a","cmd":"b","callback":1,"error":2})", "duplicate field `cmd` at line 1 column 16"},
        BadMessage{R"({"cmd":"a","callback":1,"error":2,"callback":3})",
                   "duplicate field `callback` at line 1 column 44"},
        BadMessage{R"({"cmd":"a","__hostModule":null,"__hostModule":"App","callback":1,"error":2})",
                   "duplicate field `__hostModule` at line 1 column 45"},
        BadMessage{"[1]", "invalid type: sequence, expected struct BridgeMessage at line 1 column 1"},
        BadMessage{"\"x\"", "invalid type: string \"x\", expected struct BridgeMessage at line 1 column 3"},
        BadMessage{"42", "invalid type: integer `42`, expected struct BridgeMessage at line 1 column 2"},
        BadMessage{R"({"cmd":"a",)", "EOF while parsing an object at line 1 column 11"},
        BadMessage{R"({"cmd":)", "EOF while parsing a value at line 1 column 7"},
        BadMessage{R"({"cmd":"ab)", "EOF while parsing a string at line 1 column 10"},
        BadMessage{R"({"a":[1,)", "EOF while parsing a value at line 1 column 8"},
        BadMessage{R"({"a":[1)", "EOF while parsing a list at line 1 column 7"},
        BadMessage{R"({"cmd" "a"})", "expected `:` at line 1 column 8"},
        BadMessage{R"({"cmd":"a",})", "trailing comma at line 1 column 12"},
        BadMessage{R"({"cmd":"a" "b"})", "expected `,` or `}` at line 1 column 12"},
        BadMessage{R"({1:2})", "key must be a string at line 1 column 2"},
        BadMessage{R"({"a":[1,]})", "trailing comma at line 1 column 9"},
        BadMessage{R"({"a":[1 2]})", "expected `,` or `]` at line 1 column 9"},
        BadMessage{R"({"a":tru})", "expected ident at line 1 column 6"},
        BadMessage{R"({"a":})", "expected value at line 1 column 6"},
        BadMessage{"{\"a\":\"\x01\"}",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
        BadMessage{R"({"a":"\q"})", "invalid escape at line 1 column 8"},
        BadMessage{R"({"a":01})", "expected `,` or `}` at line 1 column 7"},
        BadMessage{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        BadMessage{R"({"a":1e999,"cmd":"a","callback":1,"error":2})", "number out of range at line 1 column 10"},
        BadMessage{"{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}",
                   "recursion limit exceeded at line 1 column 133"}));

// Faults inside a string or a number are named from the text itself, since
// the JSON library's error carries only a position and an id.
INSTANTIATE_TEST_SUITE_P(
    TokenFaults, MessageReaderFaults,
    ::testing::Values(BadMessage{R"({"a":"\ud800"})", "lone leading surrogate in hex escape at line 1 column 13"},
                      BadMessage{R"({"a":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 18"},
                      BadMessage{R"({"a":"\udc00"})", "invalid unicode code point at line 1 column 12"},
                      BadMessage{"{\"a\":\"\xC3(\"}", "invalid unicode code point at line 1 column 8"},
                      BadMessage{R"({"a":"\u12x4"})", "invalid escape at line 1 column 11"},
                      BadMessage{R"({"a":-x})", "invalid number at line 1 column 7"},
                      BadMessage{R"({"a":1.})", "invalid number at line 1 column 8"},
                      BadMessage{R"({"a":1e+})", "invalid number at line 1 column 9"},
                      BadMessage{"\xEF\xBB{}", "expected value at line 1 column 3"},
                      BadMessage{R"({"a":"\)", "EOF while parsing an object at line 1 column 7"},
                      BadMessage{R"({"a":/})", "expected value at line 1 column 6"}));

// The four reserved keys may stand anywhere among the arguments and are taken out of them,
// whatever their order. Whitespace before and after the object is accepted, unlike any other
// trailing text.
TEST(MessageReader, SplitsReservedKeysFromTheArgumentsInThePagesOrder) {
  auto message = readBridgeMessage(
      R"( {"b":1,"cmd":"x","a":{"k":1,"k":2},"callback":0,"__hostModule":"App","error":18446744073709551615,"b":3} )"
      "\n\t");
  ASSERT_TRUE(message) << message.error().text;
  EXPECT_EQ(message->cmd, "x");
  // Zero is an ordinary callback id and must not be taken for a missing field.
  EXPECT_EQ(message->callback, 0u);
  // The largest u64, 2^64 - 1, has to survive exactly; a detour through a double would round it to
  // 2^64.
  EXPECT_EQ(message->error, 18446744073709551615u);
  EXPECT_EQ(message->hostModule, "App");
  // A repeated key keeps its first place but takes its last value: b comes before a although its 3
  // was read after it. The nested k is folded the same way, from 1 and 2 to 2.
  EXPECT_EQ(message->args.dump(), R"({"b":3,"a":{"k":2}})");
  // The folded arguments no longer show that a key was repeated, so the reader records it
  // separately, under the path of the enclosing object and the key. The empty path means the
  // message itself, and /a the object under a.
  EXPECT_TRUE(message->duplicates.contains("", "b"));
  EXPECT_TRUE(message->duplicates.contains("/a", "k"));
  // A key seen once is not recorded, even when the object it holds contains a repeated key.
  EXPECT_FALSE(message->duplicates.contains("", "a"));
}

// A null module leaves hostModule empty, yet the fault table shows that null still uses up the
// key: a second __hostModule after it is a duplicate.
TEST(MessageReader, NullModuleCountsAsAbsentAndArgumentsMayBeEmpty) {
  auto message = readBridgeMessage(R"({"cmd":"greet","callback":-0,"error":7,"__hostModule":null})");
  ASSERT_TRUE(message) << message.error().text;
  EXPECT_FALSE(message->hostModule);
  // The page's -0 is accepted as the id 0, whereas -1 is refused in the table above.
  EXPECT_EQ(message->callback, 0u);
  EXPECT_TRUE(message->args.empty());
}

TEST(MessageReader, PathsOfNestedMembersAreUnambiguous) {
  EXPECT_EQ(childPath("", "message"), "/message");
  // A slash inside a key becomes ~1 and a tilde becomes ~0, as in JSON Pointer. Unescaped, the key
  // a/b would give the same path as b inside a, and a duplicate in one object could be blamed on
  // the other. Code that replaces in two passes has to do the tilde first, or the ~ of a fresh ~1
  // would be escaped again.
  EXPECT_EQ(childPath("/message", "a/b~c"), "/message/a~1b~0c");
}

}  // namespace
}  // namespace zelvor::bridge
