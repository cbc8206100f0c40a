// The client's whole update without its window: the check against ENDPOINT
// from version 0.0.1, then downloadAndInstall of what it offers, with the
// update key and a test CA as a test build trusts them:
//   update-driver.exe ENDPOINT PUBLIC_KEY_BASE64 CA_FILE
// The handover ends this process with 0 once an installer is on its way; an
// update error prints its text and exits 3, no newer version exits 4, an
// installation that started nothing exits 77.
#include <cstdio>

#include "shell/process_launcher.hpp"
#include "shell/semver.hpp"
#include "updater/download_and_install.hpp"
#include "updater/update_check.hpp"

int main() {
  using namespace zelvor;
  using namespace zelvor::updater;
  auto args = process::currentArguments();
  if (!args || args->size() != 3) {
    std::fprintf(stderr, "usage: update-driver ENDPOINT PUBLIC_KEY_BASE64 CA_FILE\n");
    return 2;
  }
  auto endpoint = Url::parse(args->at(0));
  if (!endpoint) {
    std::fprintf(stderr, "%s\n", endpoint.error().text.c_str());
    return 2;
  }
  UpdaterSettings settings;
  settings.endpoints = std::vector<Url>{*endpoint};
  settings.publicKey = args->at(1);
  settings.extraCaFile = args->at(2);
  auto update = runCheck(settings, *SemVer::parse("0.0.1"));
  if (!update) {
    std::fprintf(stderr, "%s\n", update.error().text.c_str());
    return 3;
  }
  if (!update->shouldUpdate) return 4;
  auto installed = downloadAndInstall(*update, settings, nullptr, nullptr);
  if (!installed) {
    std::fprintf(stderr, "%s\n", installed.error().text.c_str());
    return 3;
  }
  std::fprintf(stderr, "nothing was installed\n");
  return 77;
}
