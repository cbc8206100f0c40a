// The updater's fixtures made by the host with the real tools
// (tests/updater/host_fixtures.py): minisign keys and signatures, the attack
// archives, the test CAs and the loopback HTTPS servers that serve the
// packages. Under CTest a fixture test makes them once and names the folder
// in ZELVOR_UPDATER_FIXTURES. A Linux test program run on its own makes its
// own; the Windows build only reads them, as under Wine a Linux program's
// exit status does not come back reliably to a Windows one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "updater/support/request_log.hpp"
#include "updater/support/test_files.hpp"

namespace zelvor::test {

// Who signed a package: the primary key (the one the tests trust), the same
// key in minisign's legacy mode, or the other key.
enum class Signer { Primary, PrimaryLegacy, Other };

class HostFixtures {
 public:
  // Made or found at the first call; fails the calling test when neither works.
  static const HostFixtures& shared();
  ~HostFixtures();
  HostFixtures(const HostFixtures&) = delete;
  HostFixtures& operator=(const HostFixtures&) = delete;

  // The folder the servers serve, and where an escaping entry would land.
  [[nodiscard]] std::filesystem::path packages() const { return folder_ / "packages"; }
  [[nodiscard]] std::filesystem::path outside() const { return folder_ / "outside"; }

  [[nodiscard]] std::string package(std::string_view name) const;
  // The .minisig file's text for a package under packages().
  [[nodiscard]] std::string signature(std::string_view package, Signer signer = Signer::Primary) const;
  // Key "primary" or "other"'s .pub file, and its base64 as a build trusts it.
  [[nodiscard]] std::string publicKeyFile(std::string_view key = "primary") const;
  [[nodiscard]] std::string publicKeyBase64(std::string_view key = "primary") const;
  // CA "main" or "other"'s certificate file, in the system's path form.
  [[nodiscard]] std::string caFile(std::string_view ca) const;

  // "https://localhost:PORT" + path on server "trusted", "untrusted-ca",
  // "expired" or "other-host". The name is localhost, not 127.0.0.1: Wine's
  // TLS library refuses an IP address entry as the host's name.
  [[nodiscard]] std::string url(std::string_view server, std::string_view path) const;
  [[nodiscard]] std::uint16_t plainPort(std::string_view server) const;
  [[nodiscard]] std::uint16_t port(std::string_view server) const;
  // A loopback port the server holds bound and never listens on: a
  // connection there is refused, and no other program can take the port.
  [[nodiscard]] std::uint16_t closedPort(std::string_view server) const;
  // The requests server "trusted" has served whose path begins with `prefix`. The
  // servers are shared by every test program of a run: a prefix of the
  // test's own (a ServedFolder's) tells its requests apart.
  [[nodiscard]] std::vector<RecordedRequest> requestsUnder(std::string_view prefix) const;

 private:
  HostFixtures() = default;
  [[nodiscard]] std::uint16_t portAt(std::string_view server, int index) const;

  std::filesystem::path folder_;
  std::unique_ptr<TempDir> own_;  // when this program made the fixtures itself
};

// A fresh folder under packages(), which the servers serve as urlPath(""):
// for the files a test makes itself. Removed with the object.
class ServedFolder {
 public:
  explicit ServedFolder(const HostFixtures& fixtures);
  ~ServedFolder();
  ServedFolder(const ServedFolder&) = delete;
  ServedFolder& operator=(const ServedFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // "/NAME/" + relative: the path to ask a server for.
  [[nodiscard]] std::string urlPath(std::string_view relative) const;

 private:
  std::filesystem::path path_;
  std::string name_;
};

}  // namespace zelvor::test
