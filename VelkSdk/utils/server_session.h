#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <json/value.h>

namespace velksdk {

// The cloud side of a new session as the access reply describes it.
struct ServerSession {
  std::string sdp;
  std::string server_ip;
  std::string source_server_ip;
  std::string server_version;
  std::string user_id;
  std::string game_id;
  std::string region;
  std::string zone;
  std::string request_id;
  std::string instance_type;
  std::string host_user_id;
  std::string user_distance_km;
  int64_t app_id = 0;
  std::string user_ip;
  std::string metric_key;
  std::string decoded_json;
  std::string screen_config;
  std::string edge;
  std::string uploader;
  int64_t proxy_delay = 0;

  // Success flag and, on success, the record.
  using Result = std::pair<bool, ServerSession>;

  // Base64 text of the access reply.
  static Result Parse(const std::string& encoded);
  static Result ParseFromJson(const std::string& json);
  static Result ParseFromJsonValue(const Json::Value& value);
  static int64_t GetInt64Field(const Json::Value& object, const char* name);
};

}  // namespace velksdk
