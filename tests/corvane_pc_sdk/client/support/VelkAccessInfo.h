#pragma once

#include "EmulatorRun.h"
#include "core/engine/AESUtil.h"

#include <json/value.h>
#include <json/writer.h>

#include <string>
#include <vector>

namespace corvane::fakes {

// The access information of one Velk token group for the phones of the
// emulator whose access service is at velkHttp (Base64 of its JSON), as the
// service would hand it out.
inline std::string velkAccessInfo(const std::string& velkHttp, const std::vector<std::string>& pads) {
  Json::Value group;
  group["WebRTCAddress"] = velkHttp;
  group["OperatorAddress"] = velkHttp;
  group["Timestamp"] = 1700000000;
  group["SecretId"] = "sid";
  group["AppId"] = 1300000001;
  for (const auto& pad : pads) {
    group["InstanceIds"].append(pad);
    Json::Value instance;
    instance["Id"] = pad;
    instance["IP"] = "127.0.0.1";
    instance["Sign"] = "sign";
    group["Instances"].append(instance);
  }
  Json::Value root;
  root["AccessInfo"].append(group);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return AESUtil::Base64Encode(Json::writeString(writer, root));
}

inline std::string velkAccessInfo(const EmulatorRun& emulator, const std::vector<std::string>& pads) {
  return velkAccessInfo(emulator.address("velkHttp"), pads);
}

}  // namespace corvane::fakes
