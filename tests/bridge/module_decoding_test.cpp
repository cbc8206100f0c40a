// Module calls: what a call decodes to, and the text the page receives when
// it does not decode.
#include <gtest/gtest.h>

#include "bridge/bridge_texts.hpp"
#include "bridge/module_decoder.hpp"

namespace zelvor::bridge {
namespace {

// Decodes `message` (a JSON text) as the page would send it with `__hostModule` `module`.
std::string rejectionFor(const std::string& module, const std::string& message) {
  // The message is spliced in as raw text, so a row can send null, a bare string or an object with
  // repeated keys; a Json value could not hold the repeats. The module goes through
  // jsonStringLiteral because it is a plain name. App with {} becomes
  // {"cmd":"host","callback":1,"error":2,"__hostModule":"App","message":{}}.
  auto read = readBridgeMessage(R"({"cmd":"host","callback":1,"error":2,"__hostModule":)" + jsonStringLiteral(module) +
                                R"(,"message":)" + message + "}");
  // The prefix keeps a slip in a row's own JSON apart from a decoder rejection, so it cannot pass
  // for an expected text.
  if (!read) return "unreadable: " + read.error().text;
  Json args = read->args;
  // The reader has taken __hostModule out of the arguments, and the decoder looks for the name
  // under module, so it is put back under that key, as the fuzz target does too.
  args["module"] = module;
  // The duplicates travel beside the arguments because args keeps one value per key. For a Shell
  // open with path a and then path b, args holds just b, and the record for path under /message is
  // what lets the decoder refuse the call.
  auto decoded = decodeModuleCall(args, read->duplicates);
  // Says no more than that the call was accepted; the values it decoded to are checked in
  // KeepsTheDecodedArguments.
  if (decoded) return "decoded";
  // The module is needed next to the error because the final text depends on both: for App, the
  // unknown command quit lists the known names, while the unknown command App reads as a module
  // that is not enabled.
  return moduleDecodeRejection(decoded.error(), module);
}

// Rows built with this check which refusal name was chosen, not the wording around it, since both
// sides use allowlistRefusal. RefusalTextsCarryTheReference pins the wording itself.
std::string refusal(std::string_view name) { return allowlistRefusal(name); }

struct Case {
  // Compared with its case: Window is a known module, while window is answered as not enabled.
  std::string module;
  // The JSON text of the message value alone; rejectionFor puts the envelope around it, so it must
  // be valid JSON by itself.
  std::string message;
  // Either the word decoded or the complete text for the page, compared as a whole.
  std::string expected;
};

class ModuleDecoding : public ::testing::TestWithParam<Case> {};

TEST_P(ModuleDecoding, AnswersWithTheFixedText) {
  // Module and message are printed on failure, since several rows share the same expected text and
  // it would not tell them apart.
  EXPECT_EQ(rejectionFor(GetParam().module, GetParam().message), GetParam().expected)
      << GetParam().module << " " << GetParam().message;
}

// The rows fix the order of the checks. The module comes first, so Process with null is not
// enabled instead of misshapen. A refused command comes next, so Shell execute with program 5 is
// refused with no type error. Fields are judged last. A u32 ends at 4294967295, which makes
// eventId 4294967296 the first value out of range. An empty event name passes, as it has no
// character to object to, and letters outside ASCII count as alphanumeric. Unknown extra keys are
// ignored, and null stands for an absent optional field.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleDecoding,
    ::testing::Values(
        // Modules that are not there, whatever the command.
        Case{"Fs", R"({"cmd":"readTextFile","path":"/etc/passwd"})", moduleNotEnabled("Fs")},
        Case{"window", R"({"cmd":"manage"})", moduleNotEnabled("window")},
        Case{"Process", "null", moduleNotEnabled("Process")}, Case{"", "{}", moduleNotEnabled("")},
        // Refused commands; their other keys are never looked at.
        Case{"App", R"({"cmd":"show"})", refusal("app > show")},
        Case{"App", R"({"cmd":"hide","x":[1]})", refusal("app > hide")},
        Case{"Shell", R"({"cmd":"execute","program":5})", refusal("shell > execute or shell > sidecar")},
        Case{"Shell", R"({"cmd":"stdinWrite"})", refusal("shell > execute or shell > sidecar")},
        Case{"Shell", R"({"cmd":"killChild"})", refusal("shell > execute or shell > sidecar")},
        Case{"Dialog", R"({"cmd":"openDialog"})", refusal("dialog > open")},
        Case{"Dialog", R"({"cmd":"saveDialog"})", refusal("dialog > save")},
        Case{"Dialog", R"({"cmd":"messageDialog","message":"hi"})", refusal("dialog > message")},
        Case{"Dialog", R"({"cmd":"confirmDialog","message":"hi"})", refusal("dialog > confirm")},
        Case{"Notification", R"({"cmd":"notification","options":{"title":"x"}})", refusal("notification > all")},
        Case{"Window", R"({"cmd":"createWebview","data":{"options":{"label":"x"}}})", refusal("window > create")},
        Case{"Window", R"({"cmd":"createWebview"})", refusal("window > create")},
        // Window operations it does not answer, through windowRefusalName.
        Case{"Window", R"({"cmd":"manage","data":{"cmd":{"type":"setTitle","payload":"x"}}})",
             refusal("window > setTitle")},
        Case{"Window", R"({"cmd":"manage","data":{"cmd":{"type":"settitle"}}})", refusal("window")},
        Case{"Window", R"({"cmd":"manage","data":{"cmd":{"type":"setFocus"}}})", refusal("window")},
        Case{"Window", R"({"cmd":"manage","data":{"cmd":{"type":"__toggleMaximize"}}})",
             refusal("window > maximize and window > unmaximize")},
        Case{"Window", R"({"cmd":"manage","data":{"cmd":{"type":"startDragging"}}})",
             refusal("window > startDragging")},
        Case{"Window", R"({"cmd":"center"})", refusal("window > center")},
        // An unknown name equal to the module selector reads as the module being absent.
        Case{"Window", R"({"cmd":"manage","data":{"cmd":{"type":"Window"}}})", moduleNotEnabled("Window")},
        Case{"App", R"({"cmd":"App"})", moduleNotEnabled("App")},
        // Unknown commands of present modules list the module's names.
        Case{"App", R"({"cmd":"quit"})",
             "unknown variant `quit`, expected one of `getAppVersion`, `getAppName`, `getHostVersion`, `show`, `hide`"},
        Case{"Event", R"({"cmd":"listenAll"})",
             "unknown variant `listenAll`, expected one of `listen`, `unlisten`, `emit`"},
        Case{"Notification", R"({"cmd":"x"})",
             "unknown variant `x`, expected one of `notification`, `requestNotificationPermission`, "
             "`isNotificationPermissionGranted`"},
        // Shapes.
        Case{"App", "{}", "missing field `cmd`"},
        Case{"App", R"({"cmd":5})", "invalid type: integer `5`, expected variant identifier"},
        Case{"App", R"("getAppName")", "invalid type: string \"getAppName\", expected a map"},
        Case{"Shell", R"({"cmd":"open"})", "missing field `path`"},
        Case{"Shell", R"({"cmd":"open","path":5})", "invalid type: integer `5`, expected a string"},
        Case{"Shell", R"({"cmd":"open","path":"https://a.b","with":true})",
             "invalid type: boolean `true`, expected a string"},
        Case{"Shell", R"({"cmd":"open","path":"a","path":"b"})", "duplicate field `path`"},
        Case{"Dialog", R"({"cmd":"askDialog"})", "missing field `message`"},
        Case{"Dialog", R"({"cmd":"askDialog","message":"m","buttonLabels":["a"]})",
             "invalid length 1, expected an array of length 2"},
        Case{"Dialog", R"({"cmd":"askDialog","message":"m","buttonLabels":["a",2]})",
             "invalid type: integer `2`, expected a string"},
        Case{"Dialog", R"({"cmd":"askDialog","message":"m","buttonLabels":"ab"})",
             "invalid type: string \"ab\", expected an array of length 2"},
        Case{"Event", R"({"cmd":"listen","event":"a b","handler":1})",
             "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
        Case{"Event", R"({"cmd":"listen","event":"a","windowLabel":"x y","handler":1})",
             "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
        Case{"Event", R"({"cmd":"listen","event":"a"})", "missing field `handler`"},
        Case{"Event", R"({"cmd":"listen","event":"a","handler":"1"})", "invalid type: string \"1\", expected u64"},
        Case{"Event", R"({"cmd":"unlisten","event":"a","eventId":4294967296})",
             "invalid value: integer `4294967296`, expected u32"},
        Case{"Event", R"({"cmd":"emit","event":5})", "invalid type: integer `5`, expected a string"},
        Case{"Window", R"({"cmd":"manage"})", "missing field `data`"},
        Case{"Window", R"({"cmd":"manage","data":{}})", "missing field `cmd`"},
        Case{"Window", R"({"cmd":"manage","data":{"cmd":"title"}})", "invalid type: string \"title\", expected a map"},
        Case{"Window", R"({"cmd":"manage","data":{"label":5,"cmd":{"type":"title"}}})",
             "invalid type: integer `5`, expected a string"},
        Case{"Window", R"({"cmd":"manage","data":{"cmd":{"type":"title","payload":1}}})",
             "invalid type: integer `1`, expected unit"},
        Case{"Window", R"({"cmd":"manage","data":{"cmd":{}}})", "missing field `type`"},
        // Calls that decode.
        Case{"App", R"({"cmd":"getAppName","extra":1})", "decoded"},
        Case{"Event", R"({"cmd":"listen","event":"","handler":1})", "decoded"},
        Case{"Event", R"({"cmd":"emit","event":"订单/更新:new_1-a","windowLabel":null,"payload":{"a":[1]}})",
             "decoded"},
        Case{"Window", R"({"cmd":"manage","data":{"label":"","cmd":{"type":"innerSize","payload":null}}})", "decoded"},
        Case{"Dialog", R"({"cmd":"askDialog","message":"m","title":null,"type":"ERROR","buttonLabels":["Yes","No"]})",
             "decoded"},
        Case{"Notification", R"({"cmd":"isNotificationPermissionGranted"})", "decoded"}));

// Calls the decoder directly, because rejectionFor writes exactly one message key and so can
// produce neither of these two states.
TEST(ModuleDecoding, MissingMessageAndItsDuplicate) {
  Json args = {{"module", "App"}};
  // An empty record means that no key was repeated.
  auto decoded = decodeModuleCall(args, DuplicateKeys{});
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().text, "missing field `message`");
  DuplicateKeys duplicates;
  // The empty path is the top level of the call, where message itself stands.
  duplicates.add("", "message");
  // A message that would decode without trouble, so the recorded duplicate is the one reason left
  // for refusing the call.
  args["message"] = {{"cmd", "getAppName"}};
  decoded = decodeModuleCall(args, duplicates);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().text, "duplicate field `message`");
}

// The table above stops at decoded; here one call each of Window, Event and Dialog is opened to
// see that its values arrived. std::get throws when the variant holds another alternative, so each
// access also checks which kind of call was produced.
TEST(ModuleDecoding, KeepsTheDecodedArguments) {
  Json args = Json::parse(
      R"({"module":"Window","message":{"cmd":"manage","data":{"label":"other","cmd":{"type":"availableMonitors"}}}})");
  auto window = decodeModuleCall(args, DuplicateKeys{});
  ASSERT_TRUE(window);
  const auto& manage = std::get<WindowManage>(*window);
  EXPECT_EQ(manage.label, "other");
  // The operation name sits two levels down, in data.cmd.type, and comes out as an enumerator, so
  // later code need not compare strings.
  EXPECT_EQ(manage.query, WindowQuery::AvailableMonitors);

  args = Json::parse(R"({"module":"Event","message":{"cmd":"emit","event":"e","windowLabel":"main","payload":"x"}})");
  auto emit = decodeModuleCall(args, DuplicateKeys{});
  ASSERT_TRUE(emit);
  EXPECT_EQ(std::get<EventEmit>(*emit).windowLabel, "main");
  // The payload stays a JSON value: the page's string x is still a JSON string here, not bare
  // text.
  EXPECT_EQ(std::get<EventEmit>(*emit).payload, Json("x"));

  args = Json::parse(R"({"module":"Dialog","message":{"cmd":"askDialog","message":"m","buttonLabels":["A","B"]}})");
  auto ask = decodeModuleCall(args, DuplicateKeys{});
  ASSERT_TRUE(ask);
  // The array of exactly two labels becomes a pair in the page's order; the table shows that one
  // label, or a label that is not a string, is refused.
  EXPECT_EQ(std::get<DialogAsk>(*ask).buttonLabels, (std::pair<std::string, std::string>{"A", "B"}));
  // A title the page left out is an empty optional, which keeps it distinct from a title that is
  // an empty string.
  EXPECT_FALSE(std::get<DialogAsk>(*ask).title);
}

// Names are matched exactly, case included: setTitle has its own entry, while SetTitle falls back
// to the bare window. The same fallback answers setFocus, the empty name and createWebview, which
// is a command of the module and not an operation under manage. Both toggle spellings name two
// entries, since toggling needs maximize as well as unmaximize, and __toggleDevtools gives a name
// without the window prefix.
TEST(WindowRefusalName, MapsEveryOperationOfTheTable) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"center", "window > center"},
      {"requestUserAttention", "window > requestUserAttention"},
      {"setResizable", "window > setResizable"},
      {"setTitle", "window > setTitle"},
      {"maximize", "window > maximize"},
      {"unmaximize", "window > unmaximize"},
      {"toggleMaximize", "window > maximize and window > unmaximize"},
      {"__toggleMaximize", "window > maximize and window > unmaximize"},
      {"minimize", "window > minimize"},
      {"unminimize", "window > unminimize"},
      {"show", "window > show"},
      {"hide", "window > hide"},
      {"close", "window > close"},
      {"setDecorations", "window > setDecorations"},
      {"setAlwaysOnTop", "window > setAlwaysOnTop"},
      {"setContentProtected", "window > setContentProtected"},
      {"setSize", "window > setSize"},
      {"setMinSize", "window > setMinSize"},
      {"setMaxSize", "window > setMaxSize"},
      {"setPosition", "window > setPosition"},
      {"setFullscreen", "window > setFullscreen"},
      {"setIcon", "window > setIcon"},
      {"setSkipTaskbar", "window > setSkipTaskbar"},
      {"setCursorGrab", "window > setCursorGrab"},
      {"setCursorVisible", "window > setCursorVisible"},
      {"setCursorIcon", "window > setCursorIcon"},
      {"setCursorPosition", "window > setCursorPosition"},
      {"setIgnoreCursorEvents", "window > setIgnoreCursorEvents"},
      {"startDragging", "window > startDragging"},
      {"print", "window > print"},
      {"__toggleDevtools", "devtools"},
      {"setFocus", "window"},
      {"SetTitle", "window"},
      {"", "window"},
      {"createWebview", "window"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row, each labelled
  // with its operation.
  for (const auto& [operation, name] : table) EXPECT_EQ(windowRefusalName(operation), name) << operation;
}

TEST(ModuleDecoding, RefusalTextsCarryTheReference) {
  // Written out in full on purpose: the refusal rows build their expected text with this same
  // function and would follow any change to its wording.
  EXPECT_EQ(allowlistRefusal("app > show"),
            "'app > show' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)");
  // With a single known name the text drops the words one of; the App, Event and Notification rows
  // show the longer form with three or more names.
  EXPECT_EQ(unknownVariantText("x", std::array<std::string_view, 1>{"a"}), "unknown variant `x`, expected `a`");
}

}  // namespace
}  // namespace zelvor::bridge
