#pragma once

#include <string>

#include <json/value.h>

namespace velksdk::test {

// The loopback peer of the network tests (http_test_server.py), started once
// per test process with a test CA made by openssl at start-up.
class TestServer {
 public:
  static TestServer& Shared();

  const std::string& CaFile() const { return ca_file_; }
  std::string Url(const std::string& path) const;           // https, certificate for 127.0.0.1 and localhost
  std::string LocalhostUrl(const std::string& path) const;  // same server, other origin
  std::string WrongNameUrl(const std::string& path) const;  // certificate for another host
  std::string HttpUrl(const std::string& path) const;       // plain http
  // A port nothing listens on.
  static int ClosedPort();

  // Requests received so far (newest last), optionally only those to `path`.
  Json::Value Journal(const std::string& path = std::string()) const;
  int CountRequests(const std::string& path, const std::string& query = std::string()) const;

  bool Ready() const { return https_port_ > 0; }
  const std::string& Problem() const { return problem_; }

  ~TestServer();

 private:
  TestServer();
  bool MakeCertificates(const std::string& dir);

  std::string ca_file_;
  int https_port_ = 0;
  int wrong_name_port_ = 0;
  int http_port_ = 0;
  int pid_ = 0;
  int stdin_fd_ = -1;
  std::string problem_;
};

}  // namespace velksdk::test
