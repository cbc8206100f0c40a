/*
 * Starts the processes a window test needs and ties them together: a portal server, clients
 * pointed at it and, on request, an X server. SetUp makes the folder, the data home and the
 * portal; startClient uses the last two, so it must run after SetUp. displayEnv_ links
 * usePrivateDisplay to startClient and x, so a client started before the switch stays on the
 * inherited display. The children answer in stdout lines, and the helpers wait for a known prefix
 * and cut the value out.
 */
#include "e2e/support/e2e_fixture.hpp"

#include <csignal>
#include <filesystem>

namespace zelvor::e2e {

Portal::Portal(const std::string& stateDir, const std::string& root, const std::vector<std::string>& extraArgs)
    : stateDir_(stateDir) {
  const std::string site = root.empty() ? std::string(ZELVOR_SOURCE_DIR) + "/tests/e2e/site" : root;
  // Port 0 leaves the choice of a free port to the system, so the real one is known only from the
  // "listening" line.
  std::vector<std::string> argv{"python3",
                                std::string(ZELVOR_SOURCE_DIR) + "/scripts/demo-portal/portal.py",
                                "--port",
                                "0",
                                "--root",
                                site,
                                "--state-dir",
                                stateDir_,
                                "--exit-on-stdin-eof"};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  server_ = std::make_unique<ChildProcess>(std::move(argv));
  auto line = server_->waitForLine("listening ");
  if (!line) throw std::runtime_error("the portal did not start: " + server_->stderrText());
  origin_ = line->substr(std::string("listening ").size());
  port_ = std::stoi(origin_.substr(origin_.rfind(':') + 1));
}

void WindowTest::SetUp() {
  // Returns from SetUp on a skip or failure with portal_ still null, so derived fixtures must
  // check for both before they go on.
  ZELVOR_REQUIRE_DISPLAY();
  temp_ = std::make_unique<TempFolder>("zelvor-e2e");
  dataHome_ = temp_->path() + "/data";
  std::filesystem::create_directories(dataHome_);
  // One CA for all window tests of this build, made by the first of them.
  portal_ = std::make_unique<Portal>(std::string(ZELVOR_BINARY_DIR) + "/tests/e2e-portal-state");
}

std::unique_ptr<ChildProcess> WindowTest::startClient(std::vector<std::string> extraArgs,
                                                      std::map<std::string, std::string> env) {
  // The extra arguments come after these, so a test's own --origin or --ca is the later one on the
  // command line.
  std::vector<std::string> argv{ZELVOR_E2E_CLIENT, "--origin", portal_->origin(), "--ca", portal_->caFile()};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  // emplace leaves an existing key alone: an entry the test passed in `env` wins over each default
  // set here.
  env.emplace("XDG_DATA_HOME", dataHome_);
  for (const auto& [name, value] : displayEnv_) env.emplace(name, value);
  // Software rendering: a cold GPU shader cache puts a new page on screen seconds late.
  env.emplace("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  return std::make_unique<ChildProcess>(std::move(argv), std::move(env));
}

std::unique_ptr<ChildProcess> WindowTest::startLoadedClient(std::vector<std::string> extraArgs,
                                                            std::map<std::string, std::string> env) {
  auto client = startClient(std::move(extraArgs), std::move(env));
  auto loaded = client->waitForLine("message " + portal_->origin() + "dealer/\tloaded");
  if (!loaded) ADD_FAILURE() << "the dealer page did not load; stderr:\n" << client->stderrText();
  return client;
}

void WindowTest::usePrivateDisplay() {
  // -displayfd: the server picks a free display number and prints it once it accepts clients.
  // -noreset: a reset after the last client leaves would refuse the next client for a moment.
  privateX_ = std::make_unique<ChildProcess>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-noreset", "-screen",
                                                                      "0", "1920x1080x24", "-nolisten", "tcp"});
  privateX_->setStopSignal(SIGTERM);
  // The empty prefix matches whatever line comes first, here the display number: "99" gives ":99".
  auto number = privateX_->waitForLine("");
  if (!number || number->empty()) throw std::runtime_error("Xvfb did not start: " + privateX_->stderrText());
  displayEnv_["DISPLAY"] = ":" + *number;
}

std::string WindowTest::x(std::vector<std::string> argv) { return runTool(argv, nullptr, displayEnv_); }

std::string WindowTest::windowId(ChildProcess& client) {
  auto ready = client.waitForLine("ready ");
  return ready ? ready->substr(6) : std::string();
}

std::string WindowTest::ask(ChildProcess& client, const std::string& command, const std::string& answer) {
  // Counted before sending, so a quick answer is not missed and an older line with the same prefix
  // is not taken for it.
  const std::size_t from = client.lineCount();
  client.send(command);
  auto line = client.waitForLine(answer, from);
  return line ? *line : std::string();
}

}  // namespace zelvor::e2e
