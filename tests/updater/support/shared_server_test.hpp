// One HTTPS test server for a whole suite: the host's trusted server (both
// builds reach it; see host_fixtures.hpp). Every suite serves its files from
// a folder of its own under the served packages, and every test under a
// folder named after itself, so the request log tells the tests apart, also
// from those of other test programs asking the same server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/utf8_path.hpp"
#include "updater/support/host_fixtures.hpp"

namespace zelvor::test {

class SharedServerTest : public ::testing::Test {
 protected:
  // The served packages folder: a URL path "/a/b" is the file root_.path() / "a/b".
  class Root {
   public:
    [[nodiscard]] std::filesystem::path path() const { return HostFixtures::shared().packages(); }
    void write(std::string_view relative, std::string_view bytes) const {
      writeWholeFile(path() / pathFromUtf8(relative), bytes);
    }
  };

  class Server {
   public:
    // "https://localhost:PORT" followed by `path`.
    [[nodiscard]] std::string url(std::string_view path) const { return HostFixtures::shared().url("trusted", path); }
    [[nodiscard]] std::vector<RecordedRequest> requests() const { return requestsUnder(""); }
    [[nodiscard]] std::vector<RecordedRequest> requestsUnder(std::string_view prefix) const {
      return HostFixtures::shared().requestsUnder(prefix);
    }
  };

  static void SetUpTestSuite() { served_ = std::make_unique<ServedFolder>(HostFixtures::shared()); }
  static void TearDownTestSuite() { served_.reset(); }

  // The server's CA, which every request names.
  static std::string caFile() { return HostFixtures::shared().caFile("main"); }

  // "/served-…/" + the test's name: the URL path of the test's own folder.
  static std::string prefix() {
    return served_->urlPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  static inline std::unique_ptr<ServedFolder> served_;
  static inline const Root root_{};
  static inline const Server server_{};
};

}  // namespace zelvor::test
