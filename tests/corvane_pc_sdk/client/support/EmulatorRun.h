#pragma once

#include <json/value.h>

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>

namespace corvane::fakes {

// Runs emulator/run for an SDK test (no Qt) and talks to its control API.
class EmulatorRun {
 public:
  EmulatorRun() = default;
  ~EmulatorRun();
  EmulatorRun(const EmulatorRun&) = delete;
  EmulatorRun& operator=(const EmulatorRun&) = delete;

  // Blocks until the emulator prints its addresses; false on failure.
  bool start(const std::string& fixture);
  void stop();

  const Json::Value& addresses() const { return addresses_; }
  std::string address(const std::string& name) const { return addresses_[name].asString(); }

  // One control request; the parsed JSON reply (null on failure).
  Json::Value control(const std::string& method, const std::string& path, const Json::Value& body = Json::Value());
  Json::Value journal(const std::string& query);
  // Polls the journal until `done` holds for the entries of the query, or the limit passes.
  Json::Value waitForJournal(const std::string& query, const std::function<bool(const Json::Value&)>& done,
                             std::chrono::milliseconds limit = std::chrono::seconds(20));
  void addFault(const Json::Value& fault) { control("POST", "/faults", fault); }
  void clearFaults() { control("DELETE", "/faults"); }
  void clearJournal() { control("DELETE", "/journal"); }
  void setStreamType(const std::string& padCode, int streamType);

 private:
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  std::string stateDir_;
  Json::Value addresses_;
};

}  // namespace corvane::fakes
