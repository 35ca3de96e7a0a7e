#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

namespace velksdk::test {

// emulator/run for a library test: started once per test process, ended when
// the process exits (its input closes).
class VelkEmulator {
 public:
  static VelkEmulator& Shared();

  bool Ready() const { return addresses_.isObject(); }
  const std::string& Problem() const { return problem_; }
  // e.g. Address("velk") for https, Address("velkHttp") for plain http
  std::string Address(const std::string& service) const;
  std::string CaFile() const;

  // Control API; returns the parsed reply (null when there is none).
  Json::Value Control(const std::string& method, const std::string& path,
                      const Json::Value& body = Json::Value()) const;
  // HTTP requests the service received at `path`, oldest first.
  Json::Value Journal(const std::string& service, const std::string& path) const;
  // The answerer's latest session of `instance` whose "ack" channel opened: the
  // one the client connected to. An access the client sent again after a timeout
  // leaves the instance a second answered session that nobody connects to, and
  // the two may be answered in either order. Waits up to `waitMs` for the channel
  // to open; empty when it did not. Only sessions journalled after `since` (a
  // JournalSeq() taken before the access) count: an earlier run's session of the
  // same instance opened its channel too.
  std::string ConnectedMediaSession(const std::string& instance, int waitMs, int64_t since = 0) const;
  // The sequence number of the latest journal entry (0 when there is none).
  int64_t JournalSeq() const;

  ~VelkEmulator();

 private:
  VelkEmulator();

  Json::Value addresses_;
  std::string problem_;
  int pid_ = 0;
  int stdin_fd_ = -1;
};

}  // namespace velksdk::test
