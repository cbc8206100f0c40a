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
#include "updater/http_client.hpp"
#include "updater/update_check.hpp"

namespace {

// The check names no lower cause when no endpoint answers: asks the
// description's address once more and says what each connection attempt met
// and what status came back, so that a failed run says why.
void explainFailedCheck(const zelvor::UpdaterSettings& settings) {
  using namespace zelvor::updater;
  auto text =
      fillEndpointPlaceholders(decodeEndpointText(settings.endpoints->front().text()), *zelvor::SemVer::parse("0.0.1"));
  auto url = zelvor::Url::parse(text);
  HttpClientSettings clientSettings = HttpClientSettings::forUpdater(settings);
  clientSettings.onAttempt = [](const HttpAttempt& attempt) {
    std::fprintf(stderr, "  attempt %s via %s: %s\n", attempt.url.c_str(), attempt.route.c_str(),
                 attempt.failure ? attempt.failure->c_str() : "connected");
  };
  auto client = HttpClient::create(clientSettings);
  if (!url || !client) return;
  auto head = client->get(
      *url, {}, HttpClient::kNoBodyLimit, [](const HttpResponseHead&) { return false; }, [](std::string_view) {});
  if (head)
    std::fprintf(stderr, "  asked again: status %ld\n", head->status);
  else
    std::fprintf(stderr, "  asked again: %s\n", head.error().description.c_str());
}

}  // namespace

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
    explainFailedCheck(settings);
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
