/*
 * Decodes a module call in two stages: the selector picks a module, then that module decodes
 * `message`. Failures travel as values, and moduleDecodeRejection rewords those that carry an
 * unknown name.
 */
#include "bridge/module_decoder.hpp"

#include "bridge/bridge_texts.hpp"

namespace zelvor::bridge {

Decoded<ModuleCall> decodeModuleCall(const Json& args, const DuplicateKeys& duplicates) {
  auto module = readTag(args, "", duplicates, "module");
  if (!module) return std::unexpected(module.error());
  if (!BuiltInModules::has(*module)) return std::unexpected(unknownName(*module, kModuleNames));
  if (duplicates.contains("", "message")) return std::unexpected(decodeFailure("duplicate field `message`"));
  auto message = args.find("message");
  if (message == args.end()) return std::unexpected(decodeFailure("missing field `message`"));
  return BuiltInModules::decode(*module, *message, childPath("", "message"), duplicates);
}

std::string windowRefusalName(std::string_view operation) {
  return std::string(WindowModule::operationRefusalName(operation));
}

std::string moduleDecodeRejection(const DecodeFailure& failure, std::string_view hostModule) {
  if (failure.unknownName) {
    // A selector X that names no module fails with unknown name X, which equals hostModule. With a
    // known module, the unknown name comes from inside `message`.
    if (*failure.unknownName == hostModule) return moduleNotEnabled(hostModule);
    if (hostModule == WindowModule::kName) return allowlistRefusal(windowRefusalName(*failure.unknownName));
  }
  return failure.text;
}

}  // namespace zelvor::bridge
