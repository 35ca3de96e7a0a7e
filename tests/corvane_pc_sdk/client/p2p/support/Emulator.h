#pragma once

#include "JsonLineProcess.h"

#include <json/value.h>

#include <string>

namespace corvane::test {

// The service emulator as a child process, on a fixture of the test's own, with
// the few calls a peer-to-peer test makes: the token request and the control API.
class Emulator {
 public:
  struct Token {
    bool ok = false;
    std::string roomToken, roomCode, appId;
    std::string signalServer, stuns, turns;  // decrypted with the device code
  };

  // devices: the padCodes of running phones of one account, of stream type 2
  // unless another is given; deviceFields are added to every device.
  explicit Emulator(const std::vector<std::string>& devices, const Json::Value& phoneMedia = Json::Value(),
                    int streamType = 2, const Json::Value& deviceFields = Json::Value());
  ~Emulator();

  bool ok() const { return !addresses_.isNull(); }
  const Json::Value& addresses() const { return addresses_; }
  Token applyToken(const std::string& padCode);
  // The events the phone-media of the pad's newest room reported so far.
  Json::Value phoneEvents(const std::string& padCode);
  // Whether the phone reported an event whose members include all of match.
  bool phoneReported(const std::string& padCode, const Json::Value& match);
  // One request to the control API (faults, journal); the parsed reply.
  Json::Value control(const std::string& method, const std::string& path, const Json::Value& body = Json::Value());
  // Texts the phone received on its data channels, in order.
  std::vector<std::string> receivedOnChat(const std::string& padCode);

  static constexpr const char* kAccountToken = "p2p-test-token";

 private:
  std::string http(const std::string& method, const std::string& url, const std::string& body,
                   const std::vector<std::string>& headers);

  std::string dir_;
  rtc::test::JsonLineProcess process_;
  Json::Value addresses_;
};

}  // namespace corvane::test
