// Diagnostics on POSIX systems: standard error, flushed per line so a line
// is whole even when the process ends right after it.
#include <cstdio>

#include "shell/diagnostics.hpp"

namespace zelvor {

void writeDiagnostic(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace zelvor
