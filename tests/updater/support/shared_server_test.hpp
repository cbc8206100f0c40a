// One HTTPS test server for a whole suite; every test serves its files under
// a folder named after itself, so the request log tells the tests apart.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "updater/support/https_test_server.hpp"

namespace zelvor::test {

class SharedServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<TempDir>();
    server_ = HttpsTestServer::start(root_->path());
  }
  static void TearDownTestSuite() {
    server_.reset();
    root_.reset();
  }

  void SetUp() override { ASSERT_NE(server_, nullptr) << "the HTTPS test server did not start"; }

  static std::string prefix() {
    return std::string("/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  static inline std::unique_ptr<TempDir> root_;
  static inline std::unique_ptr<HttpsTestServer> server_;
};

}  // namespace zelvor::test
