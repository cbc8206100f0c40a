// Test support: the CONNECT proxy of tests/support/connect_proxy.py run as a
// child process on loopback. Only it knows kProxyOnlyHost, which it tunnels
// to 127.0.0.1; it logs every tunnel it opens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "updater/support/https_test_server.hpp"

namespace zelvor::test {

inline constexpr char kProxyOnlyHost[] = "portal.zelvor.test";

class ConnectProxy {
 public:
  enum class Mode { Tunnel, DemandCredentials };
  // Waits for the proxy's port line; nullptr when it could not start.
  static std::unique_ptr<ConnectProxy> start(Mode mode = Mode::Tunnel);
  [[nodiscard]] std::uint16_t port() const { return process_->port(); }
  // "http://127.0.0.1:PORT"
  [[nodiscard]] std::string url() const;
  // "HOST:PORT" of every tunnel opened so far, oldest first. Each is written
  // before the tunnel answers, so a request that got through is listed.
  [[nodiscard]] std::vector<std::string> tunnels() const;

 private:
  ConnectProxy() = default;
  TempDir dir_;  // outlives the process, which writes its log there
  std::unique_ptr<ServerProcess> process_;
};

}  // namespace zelvor::test
