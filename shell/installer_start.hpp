// The process seam's start of an update installer: like startDetached, but
// where the system refuses to start a program that asks for administrator
// rights (Windows: CreateProcessW fails with ERROR_ELEVATION_REQUIRED), the
// installer is started again through the system's elevation prompt, so such
// an update is not dropped without a word. Implemented per platform.
#pragma once

#include <string>
#include <vector>

#include "shell/error.hpp"

namespace zelvor::process {

// Not waited for. Fails only when neither start worked; the text then says
// why the last one failed.
Result<void> startInstaller(const std::string& program, const std::vector<std::string>& args);

}  // namespace zelvor::process
