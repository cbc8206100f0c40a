#include "updater/support/connect_proxy.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace zelvor::test {

std::unique_ptr<ConnectProxy> ConnectProxy::start(Mode mode) {
  std::unique_ptr<ConnectProxy> proxy(new ConnectProxy());
  std::vector<std::string> argv{"python3", std::string(ZELVOR_SOURCE_DIR) + "/tests/support/connect_proxy.py",
                                "--name", std::string(kProxyOnlyHost) + "=127.0.0.1",
                                "--log", (proxy->dir_.path() / "tunnels.log").string()};
  if (mode == Mode::DemandCredentials) argv.emplace_back("--demand-credentials");
  int out = -1;
  proxy->pid_ = spawnWithPipes(argv, out, &proxy->stdinFd_);
  if (proxy->pid_ < 0) return nullptr;
  const std::string line = readLine(out);
  close(out);
  const int port = std::atoi(line.c_str());
  if (port <= 0 || port > 65535) return nullptr;
  proxy->port_ = static_cast<std::uint16_t>(port);
  return proxy;
}

ConnectProxy::~ConnectProxy() {
  if (stdinFd_ >= 0) close(stdinFd_);  // the proxy exits when its stdin closes
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectProxy::tunnels() const {
  std::vector<std::string> out;
  std::ifstream log(dir_.path() / "tunnels.log");
  for (std::string line; std::getline(log, line);)
    if (line.starts_with("tunnel ")) out.push_back(line.substr(7));
  return out;
}

}  // namespace zelvor::test
