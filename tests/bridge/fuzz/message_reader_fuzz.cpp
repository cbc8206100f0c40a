// Fuzz target for the page-message reader and the module decoder: any text
// the page can post. Built with libFuzzer by a clang build
//   clang++ -std=c++23 -fsanitize=fuzzer,address -I. tests/bridge/fuzz/message_reader_fuzz.cpp <bridge and shell libraries>
// and replayed over tests/bridge/fuzz/corpus by the bridge tests (message_fuzz_replay_test.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/bridge_message.hpp"
#include "bridge/module_decoder.hpp"

namespace zelvor::bridge::fuzz {

// Aborts on a broken invariant so that both libFuzzer and the replay see it.
inline void require(bool holds) {
  if (!holds) std::abort();
}

inline void checkOneInput(std::string_view text) {
  auto message = readBridgeMessage(text);
  if (!message) {
    const std::string& description = message.error().text;
    require(description.find(" at line ") != std::string::npos);
    require(description.find(" column ") != std::string::npos);
    return;
  }
  // Whatever the reader accepts is JSON, and its arguments can be written back.
  require(nlohmann::json::accept(text.begin(), text.end()));
  require(message->args.is_object());
  require(compactJson(message->args).has_value());
  if (message->hostModule) {
    Json args = message->args;
    args["module"] = *message->hostModule;
    auto decoded = decodeModuleCall(args, message->duplicates);
    if (!decoded) require(!moduleDecodeRejection(decoded.error(), *message->hostModule).empty());
  }
}

}  // namespace zelvor::bridge::fuzz

#ifdef ZELVOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zelvor::bridge::fuzz::checkOneInput(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
#endif
