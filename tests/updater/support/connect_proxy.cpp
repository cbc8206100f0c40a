/*
 * Runs the CONNECT proxy script as a child process and reads back, from a log in its own temporary
 * folder, which tunnels it has opened.
 */
#include "updater/support/connect_proxy.hpp"

#include <fstream>

namespace zelvor::test {

std::unique_ptr<ConnectProxy> ConnectProxy::start(Mode mode) {
  std::unique_ptr<ConnectProxy> proxy(new ConnectProxy());
  std::vector<std::string> argv{"python3", std::string(ZELVOR_SOURCE_DIR) + "/tests/support/connect_proxy.py",
                                "--name",  std::string(kProxyOnlyHost) + "=127.0.0.1",
                                "--log",   (proxy->dir_.path() / "tunnels.log").string()};
  if (mode == Mode::DemandCredentials) argv.emplace_back("--demand-credentials");
  proxy->process_ = ServerProcess::start(argv);
  if (!proxy->process_) return nullptr;
  return proxy;
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port()); }

std::vector<std::string> ConnectProxy::tunnels() const {
  std::vector<std::string> out;
  std::ifstream log(dir_.path() / "tunnels.log");
  // Drops the 7-character prefix, so "tunnel a:443" gives "a:443"; other lines are skipped, and a
  // log that cannot be opened gives an empty list.
  for (std::string line; std::getline(log, line);)
    if (line.starts_with("tunnel ")) out.push_back(line.substr(7));
  return out;
}

}  // namespace zelvor::test
