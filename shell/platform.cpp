#include "shell/platform.hpp"

#include <filesystem>
#include <system_error>

#include "shell/utf8_path.hpp"

namespace zelvor {

Result<void> Platform::createProfileFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directory(pathFromUtf8(folder), ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace zelvor
