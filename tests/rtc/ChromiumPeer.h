#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "JsonLineProcess.h"

namespace rtc::test {

// Headless Chromium on a page of our own (chromium/page.js), reached through
// a small relay (chromium/relay.py) that serves the page on 127.0.0.1 and
// passes JSON lines between us and the page's WebSocket. One page holds any
// number of calls, each named by an id.
class ChromiumPeer {
 public:
  using CallHandler = std::function<void(const Json::Value&)>;

  // $ORVO_CHROMIUM, else "chromium" on PATH; empty when there is neither.
  static std::string findBinary();

  ChromiumPeer() = default;
  ~ChromiumPeer();
  ChromiumPeer(const ChromiumPeer&) = delete;
  ChromiumPeer& operator=(const ChromiumPeer&) = delete;

  // Starts the relay and Chromium and waits for the page (at most ms).
  bool start(const std::string& chromium, std::string* error, int ms = 30000);
  void stop();

  // Sends a command with a fresh seq and waits for the page's reply; false
  // when it failed or did not come (reply then holds what is known).
  bool request(Json::Value command, Json::Value* reply = nullptr, int ms = 10000);
  // Sends a command without waiting; its reply is not looked at.
  bool post(Json::Value command);
  // Page events of a call (candidates, descriptions, messages, states) are
  // also handed here, on the reader thread; after removeCallHandler returns
  // the handler runs no more. A handler must not set or remove handlers.
  void setCallHandler(int id, CallHandler handler);
  void removeCallHandler(int id);
  bool waitEvent(const std::string& name, int id, Json::Value* event, int ms = 10000,
                 const std::function<bool(const Json::Value&)>& match = nullptr);
  std::vector<Json::Value> events(const std::string& name, int id);

 private:
  void dispatch(const Json::Value& event);

  JsonLineProcess relay_;
  std::mutex mutex_;
  int nextSeq_ = 1;
  std::mutex handlersMutex_;
  std::map<int, CallHandler> handlers_;
};

}  // namespace rtc::test
