#pragma once

#include "core/engine/ConfigUtil.h"
#include "TestCertificates.h"
#include "TestHttpsServer.h"

#include <gtest/gtest.h>

namespace corvane::test {

// A test suite with a throwaway CA that the SDK trusts (through its CA-file
// setting) and a loopback HTTPS server with a certificate of that CA.
class HttpsSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certs_ = new TestCertificates();
    ASSERT_TRUE(certs_->ok());
    ConfigUtil::instance()->setCaFile(certs_->caFile());
    server_ = new TestHttpsServer(certs_->serverCert(), certs_->serverKey());
  }
  static void TearDownTestSuite() {
    delete server_;
    delete certs_;
    server_ = nullptr;
    certs_ = nullptr;
  }

  static inline TestCertificates* certs_ = nullptr;
  static inline TestHttpsServer* server_ = nullptr;
};

}  // namespace corvane::test
