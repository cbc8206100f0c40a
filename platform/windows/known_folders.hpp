// The current user's folders as the shell knows them.
#pragma once

#include <string>

#include "shell/error.hpp"

namespace zelvor::windows {

// SHGetKnownFolderPath(FOLDERID_LocalAppData) in UTF-8 (the user's folder
// may have any name, CJK included).
Result<std::string> localAppDataFolder();

}  // namespace zelvor::windows
