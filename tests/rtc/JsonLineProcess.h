#pragma once

#include <json/value.h>
#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestPeer.h"

namespace rtc::test {

// A child process driven by JSON lines: commands on its
// stdin, events from its stdout collected by a reader thread.
class JsonLineProcess {
 public:
  // Called on the reader thread for every event, before it is recorded.
  using EventHandler = std::function<void(const Json::Value&)>;

  JsonLineProcess() = default;
  ~JsonLineProcess();
  JsonLineProcess(const JsonLineProcess&) = delete;
  JsonLineProcess& operator=(const JsonLineProcess&) = delete;

  // The child gets ORVO_ICE_LOCAL_ADDRESSES (127.0.0.1 when unset here).
  bool start(const std::string& binary, const std::vector<std::string>& arguments, EventHandler onEvent);
  bool command(const Json::Value& command);
  // The first event with that name (and, when given, that field value) received so far or within ms.
  bool waitEvent(const std::string& name, Json::Value* event, int ms = 10000,
                 const std::function<bool(const Json::Value&)>& match = nullptr);
  // Until the events so far meet the condition, or ms pass.
  bool waitEvents(const std::function<bool(const std::vector<Json::Value>&)>& condition, int ms = 10000);
  std::vector<Json::Value> events();
  // Sends "stop", closes stdin and reaps the child; the exit code, or -1 when it had to be killed.
  int stop(int ms = 5000);
  pid_t pid() const { return pid_; }

 private:
  void readEvents();

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::mutex writeMutex_;
  std::thread reader_;
  EventHandler onEvent_;
  Waiter waiter_;
  std::vector<Json::Value> events_;
};

}  // namespace rtc::test
