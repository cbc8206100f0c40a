// Writes the Windows web-view layer script, as the client registers it, to
// standard output, for the layer script's test in Node.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/windows/engine_channel.hpp"

int main() {
  // Binary: the script's line ends reach the file unchanged.
  _setmode(_fileno(stdout), _O_BINARY);
  const std::string script = zelvor::windows::engineLayerScript();
  std::printf("%s\n%s", zelvor::pageChannelSecret().c_str(), script.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
