// Builds the one AppDefinition of this client from build-time constants.
#pragma once

#include <memory>

#include "shell/app_definition.hpp"
#include "shell/error.hpp"

namespace zelvor {

// Fails only on a programming error in the constants; the caller then ends
// the process with status 101 before any window exists.
Result<std::shared_ptr<const AppDefinition>> buildAppDefinition();

}  // namespace zelvor
