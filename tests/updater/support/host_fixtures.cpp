/*
 * Settles on one folder of fixtures per program and turns short names into the files, ports and
 * URLs found in it. The first call of shared() takes the folder from the environment or runs the
 * setup script, and checks it before handing out the object. The accessors keep no copies: they go
 * back to the folder, or to the running server, at each call. ServedFolder adds a folder of its
 * own beneath packages() for as long as it lives.
 */
#include "updater/support/host_fixtures.hpp"

#include <sstream>
#include <stdexcept>

#include "shell/process_launcher.hpp"
#include "shell/utf8_path.hpp"
#include "updater/base64.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zelvor::test {

namespace fs = std::filesystem;

namespace {

constexpr char kFolderVariable[] = "ZELVOR_UPDATER_FIXTURES";

std::string script() { return std::string(ZELVOR_SOURCE_DIR) + "/tests/updater/host_fixtures.py"; }

// The fixtures in `folder`, or why they cannot be used.
void checkMade(const fs::path& folder) {
  // A folder that lacks one of these is reported here, with the command that makes it, rather than
  // later as a missing file in some test.
  for (const char* name : {"keys/primary.pub", "ca/main-ca.pem", "servers/trusted.ports", "running"}) {
    if (!fs::exists(folder / name)) {
      throw std::runtime_error("the updater's fixtures in " + utf8FromPath(folder) + " lack " + name +
                               " (made by: python3 " + script() + " setup FOLDER)");
    }
  }
}

}  // namespace

const HostFixtures& HostFixtures::shared() {
  // Initialized once, even with concurrent callers. If the lambda throws, the static stays unset
  // and the next call tries again.
  static const std::unique_ptr<HostFixtures> fixtures = [] {
    std::unique_ptr<HostFixtures> made(new HostFixtures());
    if (auto named = process::environmentValue(kFolderVariable)) {
      made->folder_ = pathFromUtf8(*named);
    } else {
#ifdef _WIN32
      throw std::runtime_error(std::string(kFolderVariable) +
                               " names no folder: run these tests through CTest, whose fixture test makes it");
#else
      // Run alone: the fixtures are this program's, and its servers end with it.
      made->own_ = std::make_unique<TempDir>();
      made->folder_ = made->own_->path() / "fixtures";
      auto run = process::runAndWait(
          "python3", {script(), "setup", made->folder_.string(), "--owner-pid", std::to_string(::getpid())});
      if (!run || !run->success()) {
        // Two failures meet here: a script that ran and failed explains itself on stderr, while
        // one that could not be run has only the launcher's error.
        throw std::runtime_error("host_fixtures.py setup failed: " + (run ? run->standardError : run.error().text));
      }
#endif
    }
    checkMade(made->folder_);
    return made;
  }();
  return *fixtures;
}

HostFixtures::~HostFixtures() {
#ifndef _WIN32
  // Runs before the members are destroyed, so the temporary folder still exists while the script
  // works in it. With a folder named by the environment own_ is null, and its servers are left
  // running for other programs.
  if (own_) process::runAndWait("python3", {script(), "cleanup", folder_.string()});
#endif
}

std::string HostFixtures::package(std::string_view name) const {
  return readWholeFile(packages() / pathFromUtf8(name));
}

std::string HostFixtures::signature(std::string_view package, Signer signer) const {
  const char* suffix = signer == Signer::Primary         ? ".minisig"
                       : signer == Signer::PrimaryLegacy ? ".legacy.minisig"
                                                         : ".other.minisig";
  return readWholeFile(packages() / pathFromUtf8(std::string(package) + suffix));
}

std::string HostFixtures::publicKeyFile(std::string_view key) const {
  return readWholeFile(folder_ / "keys" / pathFromUtf8(std::string(key) + ".pub"));
}

std::string HostFixtures::publicKeyBase64(std::string_view key) const {
  return updater::encodeBase64(publicKeyFile(key));
}

std::string HostFixtures::caFile(std::string_view ca) const {
  return utf8FromPath(folder_ / "ca" / pathFromUtf8(std::string(ca) + "-ca.pem"));
}

std::uint16_t HostFixtures::portAt(std::string_view server, int index) const {
  // The numbers stand in the order port(), plainPort(), closedPort(). One that is missing stays 0
  // and throws only when asked for: with "4443 8080", indexes 0 and 1 work and index 2 throws.
  std::istringstream line(readWholeFile(folder_ / "servers" / pathFromUtf8(std::string(server) + ".ports")));
  long ports[3] = {0, 0, 0};
  line >> ports[0] >> ports[1] >> ports[2];
  if (ports[index] <= 0 || ports[index] > 65535) throw std::runtime_error("no port for server " + std::string(server));
  return static_cast<std::uint16_t>(ports[index]);
}

std::uint16_t HostFixtures::port(std::string_view server) const { return portAt(server, 0); }
std::uint16_t HostFixtures::plainPort(std::string_view server) const { return portAt(server, 1); }
std::uint16_t HostFixtures::closedPort(std::string_view server) const { return portAt(server, 2); }

std::vector<RecordedRequest> HostFixtures::requestsUnder(std::string_view prefix) const {
  return recordedRequests(url("trusted", "/__log"), caFile("main"), prefix);
}

// path_ is declared before name_, so the folder has been created by the time its last component is
// taken as the URL segment.
ServedFolder::ServedFolder(const HostFixtures& fixtures)
    : path_(createFreshFolder(fixtures.packages(), "served-")), name_(utf8FromPath(path_.filename())) {}

ServedFolder::~ServedFolder() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ServedFolder::urlPath(std::string_view relative) const { return "/" + name_ + "/" + std::string(relative); }

std::string HostFixtures::url(std::string_view server, std::string_view path) const {
  return "https://localhost:" + std::to_string(port(server)) + std::string(path);
}

}  // namespace zelvor::test
