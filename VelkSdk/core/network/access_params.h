/*
 * Holds the plain data that goes into an access request and the result that comes out. The access
 * type decides which fields are used: single access sends the first instance id with token, the
 * other two types send token_infos.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

namespace velksdk {

enum AccessType { SINGLE = 0, GROUP = 1, MULTI_STREAM = 2 };

// Per-instance credential of group and multi-stream access.
struct TokenInfo {
  std::string token;
  std::string android_instance_id;
};

struct AccessParams {
  AccessParams() = default;
  AccessParams(int accessType, std::vector<std::string> instanceIds, std::string token)
      : access_type(accessType), instance_ids(std::move(instanceIds)), token(std::move(token)) {}

  // Any int: an unknown type gets no URL and fails after the answer.
  int access_type = SINGLE;
  std::vector<std::string> instance_ids;
  std::vector<TokenInfo> token_infos;
  std::string token;
  std::string address;
  std::string instance_info;
  // When set, replaces address as the base of the request URL.
  std::string edge_proxy_address;
  // For single access it displaces the instance_info header and also goes into the body.
  std::string proxy_instance_info;
  Json::Value instances_info;

  std::string GetInstanceIdsString() const;
};

const char* AccessTypeName(int accessType);

struct AccessResponse {
  bool success = false;
  std::string error;
  std::string server_session;
  std::string group_control_id;
  int64_t duration_ms = 0;
  int64_t app_id = 0;
  std::string transport;
  std::vector<std::string> failed_instances;
};

}  // namespace velksdk
