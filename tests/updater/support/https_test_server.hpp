// Test support for the updater: a throw-away CA made at test time, and the
// HTTPS update server (https_server.py) run as a child process on loopback.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "updater/support/request_log.hpp"
#include "updater/support/test_files.hpp"

namespace zelvor::test {

struct ProcessResult {
  int exitCode = -1;
  std::string out;
};

// A server program that prints its ports on its first stdout line and exits
// when its stdin closes, which happens when the object goes.
class ServerProcess {
 public:
  // Waits for the port line; nullptr when the program could not start.
  static std::unique_ptr<ServerProcess> start(const std::vector<std::string>& argv);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  [[nodiscard]] std::uint16_t port() const { return ports_.front(); }
  [[nodiscard]] const std::vector<std::uint16_t>& ports() const { return ports_; }

 private:
  ServerProcess() = default;
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  std::vector<std::uint16_t> ports_;
};

// Runs argv[0] from the search path, without a shell, and waits for it.
std::optional<ProcessResult> runProcess(const std::vector<std::string>& argv);

// CAs "main" and "other", each with a server certificate for 127.0.0.1 and
// localhost; made once per test program by make_test_ca.sh.
class TestCertificates {
 public:
  static const TestCertificates& shared();
  [[nodiscard]] std::string caFile(std::string_view name) const;
  [[nodiscard]] std::string serverCert(std::string_view name) const;
  [[nodiscard]] std::string serverKey(std::string_view name) const;
  // "server", or a certificate for the same key that a client must refuse:
  // "expired" (January 2020) or "otherhost" (other.test only).
  [[nodiscard]] std::string certificate(std::string_view name, std::string_view kind) const;

 private:
  TestCertificates();
  TempDir dir_;
};

class HttpsTestServer {
 public:
  // Serves the files under `root` with the server certificate of CA `caName`
  // (`certificateKind` as in TestCertificates::certificate), and the same
  // routes over plain HTTP on plainPort(). Waits for the server's port line;
  // nullptr when it could not start.
  static std::unique_ptr<HttpsTestServer> start(const std::filesystem::path& root, std::string_view caName = "main",
                                                std::string_view certificateKind = "server");
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return process_->port(); }
  [[nodiscard]] std::uint16_t plainPort() const { return process_->ports()[1]; }
  // "https://127.0.0.1:PORT" followed by `path`.
  [[nodiscard]] std::string url(std::string_view path) const;
  // Every request served so far, oldest first.
  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  // The recorded requests whose path begins with `prefix`.
  [[nodiscard]] std::vector<RecordedRequest> requestsUnder(std::string_view prefix) const;

 private:
  HttpsTestServer() = default;
  std::unique_ptr<ServerProcess> process_;
  std::string caName_;
};

// A port on 127.0.0.1 where nothing listens (bound, then released).
std::uint16_t unusedLoopbackPort();

}  // namespace zelvor::test
