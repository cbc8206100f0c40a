// Diagnostics on Windows: standard error as on every system (a console or a
// redirected stream shows it), and the debugger output, which is where a
// windowed program's lines can be read when it has no console.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/windows/utf16.hpp"
#include "shell/diagnostics.hpp"

namespace zelvor {

void writeDiagnostic(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  const std::wstring wide = windows::wideFromUtf8(line) + L"\n";
  OutputDebugStringW(wide.c_str());
}

}  // namespace zelvor
