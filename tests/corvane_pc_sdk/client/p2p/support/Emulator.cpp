/*
 * Runs the emulator as a child process and talks to it over HTTP. The constructor writes a fixture
 * into a directory of its own, starts the process on it and polls the process's events until one
 * carries the addresses. Later requests are built on those addresses, so check ok() before making
 * one. Replies go through parseJson, so a request that fails without a body gives a null value.
 * The destructor stops the process and then deletes the directory.
 */
#include "Emulator.h"
#include "ParseJson.h"

#include "core/engine/AESUtil.h"
#include "core/engine/utils.h"

#include <curl/curl.h>
#include <json/reader.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <thread>

namespace corvane::test {

namespace fs = std::filesystem;

namespace {


// curl may deliver one body in several pieces, so each is appended. Returning any other number
// than the bytes offered makes curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The ids tie the records together: each device points to user 20001 and group 1, both created
// here. The account's sessionToken is the same constant that applyToken sends in its token header.
Json::Value fixture(const std::vector<std::string>& devices, const Json::Value& phoneMedia, int streamType,
                    const Json::Value& deviceFields) {
  Json::Value root;
  Json::Value account;
  account["userId"] = 20001;
  account["mobilePhone"] = "p2p@orvo.test";
  account["password"] = "Passw0rd!";
  account["token"] = "p2p-sign-in-token";
  account["sessionToken"] = Emulator::kAccountToken;
  account["nickName"] = "P2P";
  account["userType"] = 1;
  root["accounts"].append(account);
  Json::Value group;
  group["groupId"] = 1;
  group["groupName"] = "p2p";
  group["userId"] = 20001;
  root["groups"].append(group);
  int equipment = 990001;
  for (const auto& pad : devices) {
    Json::Value device;
    device["padCode"] = pad;
    // Equipment ids run on from 990001 in the order of devices, so a second pad gets 990002.
    device["equipmentId"] = equipment++;
    device["userId"] = 20001;
    device["groupId"] = 1;
    device["padName"] = pad;
    device["streamType"] = streamType;
    device["status"] = 1;
    device["cvmStatus"] = 100;
    if (!phoneMedia.isNull()) device["phoneMedia"] = phoneMedia;
    // Copied after the defaults, so a field of the same name replaces one: {"status": 0} turns the
    // 1 above into 0 on every device.
    if (deviceFields.isObject())
      for (const auto& name : deviceFields.getMemberNames()) device[name] = deviceFields[name];
    root["devices"].append(device);
  }
  root["iceServers"]["stuns"] = Json::arrayValue;
  root["iceServers"]["turns"] = Json::arrayValue;
  return root;
}

}  // namespace

Emulator::Emulator(const std::vector<std::string>& devices, const Json::Value& phoneMedia, int streamType,
                   const Json::Value& deviceFields) {
  // The process id separates test programs running at once, and the object's address separates
  // emulators alive in the same program.
  dir_ = (fs::temp_directory_path() / ("crv-p2p-emulator-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(reinterpret_cast<uintptr_t>(this))))
             .string();
  fs::create_directories(dir_);
  const std::string fixtureFile = dir_ + "/fixture.json";
  std::ofstream(fixtureFile) << utils::toJsonString(fixture(devices, phoneMedia, streamType, deviceFields));
  process_.start(ORVO_EMULATOR_RUN,
                 {"--state", dir_, "--fixture", fixtureFile, "--phone-media", ORVO_PHONE_MEDIA, "--exit-with-stdin"},
                 nullptr);
  // The first line holds the addresses (its "event" member is the event service's).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 10 ms for at most 60 seconds. On time-out addresses_ stays null and nothing is
  // thrown; ok() is how the caller finds out.
  while (addresses_.isNull() && std::chrono::steady_clock::now() < end) {
    for (const auto& event : process_.events())
      if (event.isMember("signalling") && event.isMember("control")) addresses_ = event;
    if (addresses_.isNull()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Emulator::~Emulator() {
  // The process goes first because the directory was handed to it as its state directory. The
  // error_code form of remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  process_.stop(10000);
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

// Blocks until the transfer ends, 20 seconds at most. The result of the transfer is not reported:
// the caller gets the bytes that arrived, which is an empty string when there was no connection.
std::string Emulator::http(const std::string& method, const std::string& url, const std::string& body,
                           const std::vector<std::string>& headers) {
  CURL* easy = curl_easy_init();
  std::string reply;
  curl_slist* list = nullptr;
  for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  // A POST sets its fields even when the body is empty, so that curl sends a body of length zero.
  // curl keeps only the pointer, which is good here because body outlives the perform call.
  if (method == "POST" || !body.empty()) curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, 20L);
  // The asterisk turns off proxies for every host, so proxy settings in the environment cannot
  // divert the requests.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_perform(easy);
  curl_slist_free_all(list);
  curl_easy_cleanup(easy);
  return reply;
}

Emulator::Token Emulator::applyToken(const std::string& padCode) {
  Json::Value request;
  request["padCode"] = padCode;
  const Json::Value reply = parseJson(http("POST", addresses_["sdkHttp"].asString() + "/rtc/open/room/applyToken",
                                       utils::toJsonString(request),
                                       {"Content-Type: application/json", std::string("token: ") + kAccountToken}));
  Token token;
  const Json::Value& data = reply["data"];
  // A null reply reads as code 0 here, so a failed request also returns the token with ok still
  // false and its strings empty.
  if (reply["code"].asInt() != 200 || !data.isObject()) return token;
  token.ok = true;
  token.roomToken = data["roomToken"].asString();
  token.roomCode = data["roomCode"].asString();
  token.appId = data["appId"].asString();
  // The pad code is the key for these three, so they can be read only with the code the token was
  // requested for.
  token.signalServer = AESUtil::Decrypt(data["signalServer"].asString(), padCode);
  token.stuns = AESUtil::Decrypt(data["stuns"].asString(), padCode);
  token.turns = AESUtil::Decrypt(data["turns"].asString(), padCode);
  return token;
}

Json::Value Emulator::phoneEvents(const std::string& padCode) {
  return parseJson(http("GET", addresses_["control"].asString() + "/phones/" + padCode + "/events", "", {}));
}

bool Emulator::phoneReported(const std::string& padCode, const Json::Value& match) {
  Json::Value events = phoneEvents(padCode);
  // Takes both a bare list and an object that wraps the list in "events".
  if (events.isObject() && events.isMember("events")) events = events["events"];
  for (const auto& event : events) {
    bool all = event.isObject();
    // A member the event lacks compares as null, so a null in match also accepts its absence. An
    // empty match accepts any event that is an object.
    for (const auto& name : match.getMemberNames()) all = all && event[name] == match[name];
    if (all) return true;
  }
  return false;
}

Json::Value Emulator::control(const std::string& method, const std::string& path, const Json::Value& body) {
  const std::string text = body.isNull() ? std::string() : utils::toJsonString(body);
  return parseJson(http(method, addresses_["control"].asString() + path, text, {"Content-Type: application/json"}));
}

std::vector<std::string> Emulator::receivedOnChat(const std::string& padCode) {
  Json::Value entries = parseJson(http("GET", addresses_["control"].asString() +
                                              "/journal?kind=datachannel&padCode=" + padCode, "", {}));
  if (entries.isObject() && entries.isMember("entries")) entries = entries["entries"];
  std::vector<std::string> texts;
  // The journal query covers the pad's data channels as a whole; entries with a label other than
  // "chat" are dropped here, and the rest keep their order.
  for (const auto& entry : entries)
    if (entry["label"].asString() == "chat") texts.push_back(entry["text"].asString());
  return texts;
}

}  // namespace corvane::test
