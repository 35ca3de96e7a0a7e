/*
 * Starts a Python HTTP server as a child process and lets tests ask it what it received. The
 * constructor makes a CA and two server certificates with openssl, spawns the script, and reads
 * the ports from the first line it prints. If a step fails, problem_ is set and the ports stay 0,
 * so Ready() is false. Journal fetches the recorded requests over HTTPS with the same CA, and
 * CountRequests counts within them. The destructor ends the child by closing its input.
 */
#include "support/TestServer.h"

#include "SpawnedProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include <curl/curl.h>
#include <json/json.h>

#ifndef VELK_TEST_SERVER_SCRIPT
#error "VELK_TEST_SERVER_SCRIPT must name http_test_server.py"
#endif

namespace velksdk::test {
namespace {

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// libcurl aborts the transfer unless the callback returns the full number of bytes it was given.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

// Created on first use and destroyed at normal process exit, which is when the child is stopped.
TestServer& TestServer::Shared() {
  static TestServer server;
  return server;
}

bool TestServer::MakeCertificates(const std::string& dir) {
  const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // Makes a key and a signing request, then has the test CA sign it with the given alternative
  // names. These need the extension file, as openssl x509 does not copy them from the request by
  // default.
  auto leaf = [&](const std::string& name, const std::string& cn, const std::string& san) {
    std::string base = dir + "/" + name;
    std::FILE* ext = std::fopen((base + ".ext").c_str(), "w");
    if (!ext) return false;
    std::fprintf(ext, "subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n", san.c_str());
    std::fclose(ext);
    return Run("openssl req " + ec + " -keyout " + base + ".key -out " + base + ".csr -subj /CN=" + cn) &&
           Run("openssl x509 -req -in " + base + ".csr -CA " + dir + "/ca.crt -CAkey " + dir +
               "/ca.key -CAcreateserial -days 2 -out " + base + ".crt -extfile " + base + ".ext");
  };
  ca_file_ = dir + "/ca.crt";
  return Run("openssl req -x509 " + ec + " -keyout " + dir + "/ca.key -out " + ca_file_ +
             " -days 2 -subj /CN=Velk-Test-CA -addext basicConstraints=critical,CA:TRUE"
             " -addext keyUsage=critical,keyCertSign,cRLSign") &&
         leaf("server", "127.0.0.1", "IP:127.0.0.1,DNS:localhost") &&
         leaf("wrong", "other.example", "DNS:other.example");
}

TestServer::TestServer() {
  std::string dir = (std::filesystem::temp_directory_path() / "velk-net-test-XXXXXX").string();
  // mkdtemp writes the final name over the XXXXXX in place, so dir names the real directory from
  // here on.
  if (!::mkdtemp(dir.data()) || !MakeCertificates(dir)) {
    problem_ = "openssl could not make the test certificates";
    return;
  }
  std::string d = dir;
  int stdoutFd = -1;
  if (!SpawnWithPipes({"/usr/bin/python3", VELK_TEST_SERVER_SCRIPT, "--cert", d + "/server.crt",
                       "--key", d + "/server.key", "--wrong-cert", d + "/wrong.crt",
                       "--wrong-key", d + "/wrong.key"},
                      &pid_, &stdin_fd_, &stdoutFd)) {
    problem_ = "cannot start /usr/bin/python3";
    return;
  }
  // The child prints its ports as one JSON object with the members https, wrong_name and http. If
  // it dies early, the line does not parse, and its text ends up in problem_.
  std::string line = ReadLineFrom(stdoutFd);
  ::close(stdoutFd);
  Json::Value ports;
  std::istringstream in(line);
  if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &ports, nullptr) || !ports.isObject()) {
    problem_ = "test server did not start: " + line;
    return;
  }
  https_port_ = ports["https"].asInt();
  wrong_name_port_ = ports["wrong_name"].asInt();
  http_port_ = ports["http"].asInt();
}

TestServer::~TestServer() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);  // the server ends when its input closes
  // The check also keeps kill() from ever getting pid 0, which would signal the test's own process
  // group.
  if (pid_ > 0) {
    // Gives the child 50 waits of 20 ms, about one second, to end by itself. After that it gets
    // SIGTERM, and a blocking wait collects it so that no zombie stays behind.
    for (int i = 0; i < 50; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      ::usleep(20000);
    }
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string TestServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(https_port_) + path;
}
std::string TestServer::LocalhostUrl(const std::string& path) const {
  return "https://localhost:" + std::to_string(https_port_) + path;
}
std::string TestServer::WrongNameUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(wrong_name_port_) + path;
}
std::string TestServer::HttpUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + path;
}

// Binds to port 0 so that the system chooses a free port, reads the number back and closes the
// socket without ever listening on it.
int TestServer::ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

Json::Value TestServer::Journal(const std::string& path) const {
  std::string body;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  std::string url = Url("/journal");
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CAINFO, ca_file_.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  // The result is not looked at. When the server cannot be reached the body stays empty, so the
  // caller gets no entries: a null value without a path, an empty array with one.
  curl_easy_perform(curl.get());
  Json::Value all;
  std::istringstream in(body);
  Json::parseFromStream(Json::CharReaderBuilder(), in, &all, nullptr);
  if (path.empty()) return all;
  Json::Value matching(Json::arrayValue);
  for (const auto& entry : all) {
    if (entry["path"].asString() == path) matching.append(entry);
  }
  return matching;
}

int TestServer::CountRequests(const std::string& path, const std::string& query) const {
  int count = 0;
  for (const auto& entry : Journal(path)) {
    // An empty query counts every request to the path. Otherwise the whole query string has to be
    // equal, so "n=1" does not count "n=12".
    if (query.empty() || entry["query"].asString() == query) ++count;
  }
  return count;
}

}  // namespace velksdk::test
