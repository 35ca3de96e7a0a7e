#pragma once

#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/network/access_params.h"

namespace velksdk {

// The access protocol: paths, actions, headers and body of one access request.
class AccessProtocol {
 public:
  static std::string GetRequestAddress(const AccessParams& params);
  static std::string BuildUrl(const AccessParams& params);
  static std::string GetActionName(const AccessParams& params);
  static std::map<std::string, std::string> BuildRequestHeadersMap(const AccessParams& params);
  static std::vector<std::string> BuildRequestHeaders(const AccessParams& params);
  static Json::Value BuildRequestDataJson(const AccessParams& params,
                                          const std::string& clientSession,
                                          const std::string& requestId);
  static void BuildTokenData(const AccessParams& params, Json::Value* body);
  static void BuildInstancesInfoData(const AccessParams& params, Json::Value* body);
  static void BuildClientSessionData(const AccessParams& params, const std::string& clientSession,
                                     Json::Value* body);
  // The request as one log line, its credentials masked; the size is the real body's.
  static std::string DescribeRequest(const std::string& transport, const std::string& url,
                                     const std::map<std::string, std::string>& headers,
                                     const Json::Value& body, size_t bodySize);
  // A copy of the body with its tokens, access information and offers masked.
  static Json::Value MaskedBody(const Json::Value& body);
  // Report event code of the access type.
  static std::string EventCode(const AccessParams& params);

  static constexpr const char* kMask = "******";
};

}  // namespace velksdk
