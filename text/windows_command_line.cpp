#include "text/windows_command_line.hpp"

namespace zelvor::text {

std::string windowsCommandLine(const std::vector<std::string>& arguments, Quoting quoting) {
  std::string line;
  for (const auto& arg : arguments) {
    if (!line.empty()) {
      line.push_back(' ');
    }
    const bool quoted = quoting == Quoting::Always || arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    if (quoted) {
      line.push_back('"');
    }
    std::size_t pendingBackslashes = 0;
    for (const char c : arg) {
      if (c == '\\') {
        ++pendingBackslashes;
        continue;
      }
      if (c == '"') {
        line.append(pendingBackslashes * 2, '\\');
        line.append("\\\"");
      } else {
        line.append(pendingBackslashes, '\\');
        line.push_back(c);
      }
      pendingBackslashes = 0;
    }
    line.append(quoted ? pendingBackslashes * 2 : pendingBackslashes, '\\');
    if (quoted) {
      line.push_back('"');
    }
  }
  return line;
}

}  // namespace zelvor::text
