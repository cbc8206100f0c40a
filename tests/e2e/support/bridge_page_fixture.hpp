// Window tests of the page bridge: the client with the `echo` command over
// the bridge test site, whose page reports what it sees as calls of an
// unknown command (the client prints every page message).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "e2e/support/e2e_fixture.hpp"

namespace zelvor::e2e {

using Json = nlohmann::ordered_json;

inline std::string jsString(const std::string& text) { return Json(text).dump(); }

// A string member of a page message, or "" (page messages may carry anything).
inline std::string member(const Json& message, const char* key) {
  auto found = message.find(key);
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A settled call as `settle` reports it, without its tag, and the two forms it takes.
inline Json resolved(Json value) { return {{"resolved", true}, {"value", std::move(value)}}; }
inline Json rejected(Json value) { return {{"resolved", false}, {"value", std::move(value)}}; }
inline Json outcomeOf(Json report) {
  report.erase("tag");
  return report;
}

class BridgePageTest : public WindowTest {
 protected:
  void SetUp() override {
    ZELVOR_REQUIRE_DISPLAY();
    temp_ = std::make_unique<TempFolder>("zelvor-bridge-e2e");
    dataHome_ = temp_->path() + "/data";
    std::filesystem::create_directories(dataHome_);
    portal_ = std::make_unique<Portal>(temp_->path() + "/portal", site());
  }

  // The folder the portal serves; fixtures with pages of their own override it.
  [[nodiscard]] virtual std::string site() const { return std::string(ZELVOR_SOURCE_DIR) + "/tests/e2e/bridge_site"; }

  std::unique_ptr<ChildProcess> startBridgeClient() {
    auto client = startClient({"--echo-command"});
    if (!nextReport(*client, "loaded")) ADD_FAILURE() << "the page did not load: " << client->stderrText();
    return client;
  }

  // The next page message (after the lines already read) that `wanted` accepts.
  std::optional<Json> nextMessage(ChildProcess& client, const std::function<bool(const Json&)>& wanted) {
    for (;;) {
      auto line = client.waitForLine("message ", cursor_);
      if (!line) return std::nullopt;
      auto all = client.lines();
      while (cursor_ < all.size() && all[cursor_] != *line) ++cursor_;
      ++cursor_;
      auto tab = line->find('\t');
      if (tab == std::string::npos) continue;
      Json message = Json::parse(line->substr(tab + 1), nullptr, false);
      if (message.is_object() && wanted(message)) return message;
    }
  }

  // The next report of `kind` from the page: reports are page messages with
  // cmd "bridge-e2e-report".
  std::optional<Json> nextReport(ChildProcess& client, const std::string& kind) {
    auto message = nextMessage(
        client, [&](const Json& m) { return member(m, "cmd") == "bridge-e2e-report" && member(m, "kind") == kind; });
    if (!message) return std::nullopt;
    return (*message)["value"];
  }

  // Runs `expression` (a promise or a value) in the page and returns its outcome report.
  Json settle(ChildProcess& client, const std::string& expression) {
    const std::string tag = "t" + std::to_string(++tags_);
    client.send("eval __settle(" + jsString(tag) + ", function () { return " + expression + " })");
    for (;;) {
      auto outcome = nextReport(client, "outcome");
      if (!outcome) return Json{{"lost", expression}};
      if ((*outcome)["tag"] == tag) return *outcome;
    }
  }

  std::size_t cursor_ = 0;
  int tags_ = 0;
};

}  // namespace zelvor::e2e
