// Fuzz target for the page-message reader and the module decoder: any text
// the page can post.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/bridge_message.hpp"
#include "bridge/module_decoder.hpp"
#include "fuzz_check.hpp"

namespace zelvor::bridge::fuzz {
namespace {

using zelvor::fuzz::require;

void checkOneInput(std::string_view text) {
  auto message = readBridgeMessage(text);
  if (!message) {
    const std::string& description = message.error().text;
    require(description.find(" at line ") != std::string::npos, "a JSON error names its line");
    require(description.find(" column ") != std::string::npos, "a JSON error names its column");
    return;
  }
  // Whatever the reader accepts is JSON, and its arguments can be written back.
  require(nlohmann::json::accept(text.begin(), text.end()), "an accepted message is JSON");
  require(message->args.is_object(), "the arguments are an object");
  require(compactJson(message->args).has_value(), "the arguments can be written back");
  if (message->hostModule) {
    Json args = message->args;
    args["module"] = *message->hostModule;
    auto decoded = decodeModuleCall(args, message->duplicates);
    if (!decoded)
      require(!moduleDecodeRejection(decoded.error(), *message->hostModule).empty(), "a refusal has a text");
  }
}

}  // namespace
}  // namespace zelvor::bridge::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zelvor::bridge::fuzz::checkOneInput(zelvor::fuzz::asText(data, size));
  return 0;
}
