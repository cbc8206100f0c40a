// The running process's own facts on Linux, as the kernel publishes them
// under /proc/self.
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/posix/fd.hpp"
#include "shell/process_launcher.hpp"

namespace zelvor::process {

using posix::systemText;

Result<std::string> currentExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return fail(ec.message());
  }
  return path.string();
}

Result<std::vector<std::string>> currentArguments() {
  // The kernel's copy of the argument vector, each argument ended by a NUL.
  std::FILE* file = std::fopen("/proc/self/cmdline", "rb");
  if (file == nullptr) {
    return fail(systemText(errno));
  }
  std::string text;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
    text.append(buffer.data(), n);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    return fail("cannot read the process's arguments");
  }
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  if (!arguments.empty()) {
    arguments.erase(arguments.begin());
  }
  return arguments;
}

}  // namespace zelvor::process
