// zelvor-test-install-child URL SIGNATURE PUBLIC_KEY CA_FILE: one whole
// installation (downloadAndInstall) in a process of its own, for the tests
// that watch it end. A test program cannot fork for this: by then GIO's
// thread pool runs in it, and a forked child's proxy lookup waits for those
// threads for good. Exits 0 once an installer has started (downloadAndInstall
// ends the process), 3 with the error's text on stderr, 77 when it returned
// without an installer (NoInstaller or Abandoned).
#include <cstdio>

#include "updater/download_and_install.hpp"

int main(int argc, char** argv) {
  using namespace zelvor::updater;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s URL SIGNATURE PUBLIC_KEY CA_FILE\n", argv[0]);
    return 2;
  }
  AvailableUpdate update;
  auto url = zelvor::Url::parse(argv[1]);
  if (!url) {
    std::fprintf(stderr, "not a URL: %s\n", argv[1]);
    return 2;
  }
  update.downloadUrl = *url;
  update.signature = argv[2];
  zelvor::UpdaterSettings settings;
  settings.publicKey = argv[3];
  settings.extraCaFile = argv[4];
  auto installed = downloadAndInstall(update, settings, nullptr, nullptr);
  if (!installed) {
    std::fprintf(stderr, "%s\n", installed.error().text.c_str());
    return 3;
  }
  return 77;
}
