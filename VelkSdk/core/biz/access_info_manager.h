#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <json/value.h>

#include "core/network/access_params.h"
#include "utils/instance_access_info.h"

namespace velksdk {

// Files the access information of every init, one record per instance id, and
// answers the lookups of sessions and phone operations. Never logs a token or
// a credential. Safe from any thread.
class AccessInfoManager {
 public:
  bool setInstanceAccessInfo(const std::string& accessInfo, const std::string& token);
  InstanceAccessInfo getInstanceAccessInfo(const std::string& instanceId) const;
  std::vector<TokenInfo> getTokenInfos(const std::vector<std::string>& instanceIds);
  std::unordered_map<std::string, std::vector<std::string>> getOperatorInstanceMap(
      const std::vector<std::string>& instanceIds);
  std::string getProxyInstanceInfo(const std::string& instanceId);
  Json::Value getProxyInstancesInfo(const std::vector<std::string>& instanceIds);
  std::string edgeProxyAddress() const;

  void log(const std::string& message, const std::string& instanceId) const;
  void onTokenNotFound(const std::vector<std::string>& instanceIds) const;

 private:
  struct Filing {
    std::unordered_map<std::string, InstanceAccessInfo> instances;
    std::unordered_map<std::string, Json::Value> proxyInstanceInfos;
    std::string edgeProxyAddress;
  };
  // Throws Json::Exception on a document of the wrong shape.
  static void ReadGroups(const Json::Value& groups, const std::string& token, Filing* filing);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, InstanceAccessInfo> instances_;
  std::unordered_map<std::string, Json::Value> proxyInstanceInfos_;
  std::string edgeProxyAddress_;
};

}  // namespace velksdk
