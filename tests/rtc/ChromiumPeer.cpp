/*
 * Runs the relay process and shares its one stream of commands and events among several calls.
 * Each command gets a seq, by which request finds its reply; page events carry a call id, by which
 * dispatch finds the handler and waitEvent filters. mutex_ guards only the seq counter and
 * handlersMutex_ the handler map, so sending a command never waits for a running handler's lock.
 */
#include "ChromiumPeer.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace rtc::test {

std::string ChromiumPeer::findBinary() {
  // A set variable decides alone: if it names nothing executable, the result is empty and PATH is
  // not searched. An empty value counts as unset.
  if (const char* configured = std::getenv("ORVO_CHROMIUM"); configured && *configured)
    return access(configured, X_OK) == 0 ? configured : "";
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry means the current directory: "/a::/b" tries /a/chromium, ./chromium,
    // then /b/chromium.
    std::string candidate = (dir.empty() ? "." : dir) + "/chromium";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

ChromiumPeer::~ChromiumPeer() { stop(); }

bool ChromiumPeer::start(const std::string& chromium, std::string* error, int ms) {
  // Debian's interpreter has Debian's aiohttp; another python3 first on PATH may not.
  const std::string relay = std::string(CHROMIUM_PEER_DIR) + "/relay.py";
  if (!relay_.start("/usr/bin/python3", {relay, "--chromium", chromium},
                    [this](const Json::Value& event) { dispatch(event); })) {
    if (error) *error = "cannot run /usr/bin/python3 " + relay;
    return false;
  }
  if (!relay_.waitEvent("ready", nullptr, ms)) {
    Json::Value exited;
    // A wait of 0 ms only asks whether the exit has already been reported, to choose the message
    // below.
    bool gone = relay_.waitEvent("chromium-exit", &exited, 0);
    if (error)
      *error = gone ? "chromium exited with " + exited["code"].asString() + " before the page connected"
                    : "the page did not connect (RTC_TEST_LOG=1 shows Chromium's log)";
    stop();
    return false;
  }
  return true;
}

void ChromiumPeer::stop() {
  if (relay_.pid() > 0) relay_.stop(10000);
}

void ChromiumPeer::dispatch(const Json::Value& event) {
  if (!event.isMember("id") || !event["id"].isInt()) return;
  // Held while the handler runs, so that removing it waits for the call.
  std::lock_guard<std::mutex> lock(handlersMutex_);
  auto found = handlers_.find(event["id"].asInt());
  if (found != handlers_.end()) found->second(event);
}

void ChromiumPeer::setCallHandler(int id, CallHandler handler) {
  std::lock_guard<std::mutex> lock(handlersMutex_);
  handlers_[id] = std::move(handler);
}

void ChromiumPeer::removeCallHandler(int id) {
  std::lock_guard<std::mutex> lock(handlersMutex_);
  handlers_.erase(id);
}

bool ChromiumPeer::post(Json::Value command) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    command["seq"] = nextSeq_++;
  }
  return relay_.command(command);
}

bool ChromiumPeer::request(Json::Value command, Json::Value* reply, int ms) {
  int seq;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seq = nextSeq_++;
  }
  command["seq"] = seq;
  // When the command cannot be written, *reply is left untouched.
  if (!relay_.command(command)) return false;
  Json::Value got;
  // Matching on seq keeps requests from different threads apart: the one numbered 7 takes only the
  // reply numbered 7.
  bool replied = relay_.waitEvent("reply", &got, ms, [seq](const Json::Value& e) { return e["seq"].asInt() == seq; });
  if (reply) *reply = got;
  return replied && got["ok"].asBool();
}

bool ChromiumPeer::waitEvent(const std::string& name, int id, Json::Value* event, int ms,
                             const std::function<bool(const Json::Value&)>& match) {
  return relay_.waitEvent(name, event, ms, [&](const Json::Value& e) {
    // isInt comes first because asInt reads a null id as 0, which would match call 0, and fails on
    // a string.
    return e["id"].isInt() && e["id"].asInt() == id && (!match || match(e));
  });
}

std::vector<Json::Value> ChromiumPeer::events(const std::string& name, int id) {
  std::vector<Json::Value> found;
  for (const Json::Value& e : relay_.events())
    if (e.get("event", "").asString() == name && e["id"].isInt() && e["id"].asInt() == id) found.push_back(e);
  return found;
}

}  // namespace rtc::test
