#pragma once

#include <string>

namespace corvane::test {

// A throwaway certificate authority and server certificates, made with the
// openssl tool in a fresh temporary folder and removed with the object.
class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();

  bool ok() const { return ok_; }
  std::string caFile() const { return dir_ + "/ca.pem"; }
  // Signed by the CA for 127.0.0.1 and localhost.
  std::string serverCert() const { return dir_ + "/server.pem"; }
  std::string serverKey() const { return dir_ + "/server.key"; }
  // Self-signed for 127.0.0.1: no client trusts it.
  std::string untrustedCert() const { return dir_ + "/untrusted.pem"; }
  std::string untrustedKey() const { return dir_ + "/untrusted.key"; }
  // Signed by the CA, but for another host name only.
  std::string otherHostCert() const { return dir_ + "/otherhost.pem"; }
  std::string otherHostKey() const { return dir_ + "/otherhost.key"; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  bool ok_ = false;
};

}  // namespace corvane::test
