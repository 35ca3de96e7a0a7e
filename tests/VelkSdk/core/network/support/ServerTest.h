#pragma once

#include <gtest/gtest.h>

#include "support/TestServer.h"
#include "support/capturing_logger.h"

namespace velksdk::test {

// Base of the tests that talk to the loopback server.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = CapturingLogger::Install(2);
    ASSERT_TRUE(server().Ready()) << server().Problem();
  }
  static TestServer& server() { return TestServer::Shared(); }
  // A path no other test uses, to count this test's requests.
  static std::string Unique(const std::string& path) {
    static int next = 0;
    return path + "?n=" + std::to_string(++next);
  }

  std::shared_ptr<CapturingLogger> log_;
};

}  // namespace velksdk::test
