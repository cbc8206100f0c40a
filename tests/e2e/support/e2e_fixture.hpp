// What every window test starts from: the loopback portal (the demo portal's
// server over the e2e pages, with a CA made for this test) and a way to run
// the client against it with a profile of its own.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/support/child_process.hpp"

namespace zelvor::e2e {

class Portal {
 public:
  // Serves `root` (default: tests/e2e/site) over HTTPS on 127.0.0.1;
  // `extraArgs` go to portal.py as they are (--update-dir DIR).
  explicit Portal(const std::string& stateDir, const std::string& root = {},
                  const std::vector<std::string>& extraArgs = {});
  [[nodiscard]] const std::string& origin() const { return origin_; }  // "https://127.0.0.1:PORT/"
  [[nodiscard]] std::string caFile() const { return stateDir_ + "/ca.pem"; }
  [[nodiscard]] int port() const { return port_; }
  ChildProcess& process() { return *server_; }

 private:
  std::string stateDir_;
  std::unique_ptr<ChildProcess> server_;
  std::string origin_;
  int port_ = 0;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Starts the client with the test's profile parent as $XDG_DATA_HOME.
  std::unique_ptr<ChildProcess> startClient(std::vector<std::string> extraArgs = {},
                                            std::map<std::string, std::string> env = {});
  // Starts the client and waits until its page has loaded ("loaded" message).
  std::unique_ptr<ChildProcess> startLoadedClient(std::vector<std::string> extraArgs = {},
                                                  std::map<std::string, std::string> env = {});

  // Moves this test to an X server of its own, for tests that drive the
  // pointer or keyboard: windows of tests running at the same time would
  // otherwise sit on top of each other. Later clients and tools use it.
  void usePrivateDisplay();
  // Runs an X tool (xdotool, xprop, xwininfo) on the test's display.
  std::string x(std::vector<std::string> argv);

  // The X window id the client printed with "ready".
  static std::string windowId(ChildProcess& client);
  // Sends a command and waits for the answer line starting with `answer`.
  static std::string ask(ChildProcess& client, const std::string& command, const std::string& answer);

  std::unique_ptr<TempFolder> temp_;
  std::unique_ptr<Portal> portal_;
  std::string dataHome_;
  std::unique_ptr<ChildProcess> privateX_;
  std::map<std::string, std::string> displayEnv_;
};

}  // namespace zelvor::e2e
