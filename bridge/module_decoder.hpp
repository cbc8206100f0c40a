// A module call's argument object (with `module` set from `__hostModule`)
// decoded into one command of the built-in modules (module_table.hpp).
// Disabled commands decode to their allow-list refusal; everything else that
// does not fit fails with the decoder's own text.
#pragma once

#include <string>
#include <string_view>

#include "bridge/bridge_message.hpp"
#include "bridge/module_fields.hpp"
#include "bridge/module_table.hpp"

namespace zelvor::bridge {

// The module selectors this build has, in table order.
inline constexpr const auto& kModuleNames = BuiltInModules::kNames;

Decoded<ModuleCall> decodeModuleCall(const Json& args, const DuplicateKeys& duplicates);

// The refusal name for a Window operation this module does not answer.
std::string windowRefusalName(std::string_view operation);

// What the page receives for a failed decoding, given the module selector
// the page sent: a selector naming its own unknown command is a module this
// build leaves disabled, and an unknown Window operation is refused by name.
std::string moduleDecodeRejection(const DecodeFailure& failure, std::string_view hostModule);

}  // namespace zelvor::bridge
