/*
 * Turns a Base64-encoded JSON document into per-instance access records and answers lookups on
 * them. A document is decoded and checked into a separate Filing without the lock, then merged
 * under mutex_, the mutex that also guards the lookups. Records accumulate: a later document
 * replaces those with the same id and leaves the others, while the edge proxy address is replaced
 * each time. Lookups return copies, so callers hold no reference into the maps.
 */
#include "core/biz/access_info_manager.h"

#include <iostream>

#include "core/sdk_context.h"
#include "logger/log_utils.h"
#include "utils/base64_utils.h"
#include "utils/json_reader.h"
#include "utils/string_util.h"

namespace velksdk {

namespace {

const char* const kTag = "AccessInfoManager";

// Absent and null read as empty; anything but a text, number or boolean throws.
std::string Text(const Json::Value& object, const char* key) {
  // Lookup on a const value returns a null value for an absent key and does not insert it.
  const Json::Value& value = object[key];
  return value.isNull() ? std::string() : value.asString();
}

}  // namespace

// Walks the groups and builds one record per listed id from the fields its group shares plus the
// id's own entry in Instances. It touches only the filing, so an exception halfway through leaves
// the manager unchanged.
void AccessInfoManager::ReadGroups(const Json::Value& groups, const std::string& token,
                                   Filing* filing) {
  // An object is accepted too; the loop then visits its member values and ignores their names.
  if (!groups.isArray() && !groups.isObject()) throw Json::LogicError("AccessInfo is not a list");
  for (const Json::Value& group : groups) {
    if (!group.isObject()) throw Json::LogicError("access group is not an object");
    const Json::Value& infos = group["InstancesInfo"];
    // Unlike the lists further down, an InstancesInfo that is not an array is skipped without an
    // error.
    if (infos.isArray()) {
      for (const Json::Value& info : infos) {
        if (!info.isObject()) throw Json::LogicError("InstancesInfo entry is not an object");
        filing->proxyInstanceInfos[Text(info, "InstanceId")] = info["Data"];
      }
    }
    // The filing has room for a single address, so with several groups the value of the last one
    // stands, even an empty one.
    filing->edgeProxyAddress = Text(group, "EdgeProxyAddress");
    InstanceAccessInfo shared;
    shared.token = token;
    shared.zone = Text(group, "Zone");
    shared.operatorAddress = Text(group, "OperatorAddress");
    shared.webSocketAddress = Text(group, "WebSocketAddress");
    shared.webSocketSecureAddress = Text(group, "WebSocketSecureAddress");
    shared.webrtcAddress = Text(group, "WebRTCAddress");
    shared.Timestamp = group["Timestamp"].isNull() ? 0 : group["Timestamp"].asInt64();
    shared.SecretId = Text(group, "SecretId");
    shared.AppId = group["AppId"].isNull() ? 0 : group["AppId"].asInt();
    const Json::Value& ids = group["InstanceIds"];
    const Json::Value& instances = group["Instances"];
    if (!ids.isNull() && !ids.isArray() && !ids.isObject())
      throw Json::LogicError("InstanceIds is not a list");
    if (!instances.isNull() && !instances.isArray() && !instances.isObject())
      throw Json::LogicError("Instances is not a list");
    // Indexed once: a group lists thousands of phones. The first entry of an id counts.
    std::unordered_map<std::string, const Json::Value*> byId;
    // A null list iterates as empty, so a group without Instances still files its ids with the
    // shared fields.
    for (const Json::Value& instance : instances) {
      if (!instance.isObject()) throw Json::LogicError("Instances entry is not an object");
      // The pointers refer into the parsed document, which outlives this map. emplace leaves an
      // existing key alone, which is what makes the first entry count.
      byId.emplace(Text(instance, "Id"), &instance);
    }
    for (const Json::Value& idValue : ids) {
      // A numeric id is converted to text, so 42 in the document is looked up as "42".
      const std::string id = idValue.asString();
      InstanceAccessInfo record = shared;
      auto found = byId.find(id);
      // Without a matching entry the record is still filed under its id, but its instanceId, IP
      // and Sign stay empty. With ids "a" and "b" and an entry for "a" alone, both get the token
      // and addresses and only "a" gets a Sign.
      if (found != byId.end()) {
        record.instanceId = id;
        record.IP = Text(*found->second, "IP");
        record.Sign = Text(*found->second, "Sign");
      }
      filing->instances[id] = std::move(record);
    }
  }
}

// Returns true only once the whole document has been accepted and merged. Empty arguments are
// refused, so each filed record has a non-empty token; getTokenInfos relies on that.
bool AccessInfoManager::setInstanceAccessInfo(const std::string& accessInfo,
                                              const std::string& token) {
  if (accessInfo.empty() || token.empty()) {
    LogUtils::e(kTag, "parse accessInfo failed: empty accessInfo or token");
    return false;
  }
  // The app id is process-wide and goes into every report: set only once the document is accepted.
  const auto underscore = token.find('_');
  const bool hasAppId = underscore != std::string::npos;
  // The app id is the part before the first underscore: "1300_ab_c" gives "1300". A token without
  // one is still accepted and leaves the app id as it is.
  const std::string appId = hasAppId ? token.substr(0, underscore) : std::string();
  if (!hasAppId) LogUtils::w(kTag, "No underscore found in token, cannot extract AppId");
  const std::string decoded = Base64Utils::Base64Decode(accessInfo);
  if (decoded.empty()) {
    LogUtils::e(kTag, "parse accessInfo failed: error:not Base64 text");
    return false;
  }
  Json::Value root;
  std::string errors;
  // The order matters: root is filled only by a successful parse, and isMember may be asked only
  // of an object.
  if (!JsonReader::Parse(decoded, &root, &errors) || !root.isObject() ||
      !root.isMember("AccessInfo")) {
    LogUtils::e(kTag, "parse accessInfo failed: error:" + errors);
    return false;
  }
  // Read into a filing of its own first, so a bad document changes nothing.
  Filing filing;
  try {
    ReadGroups(root["AccessInfo"], token, &filing);
  } catch (const Json::Exception& error) {
    LogUtils::e(kTag, std::string("parse accessInfo failed: error:") + error.what());
    return false;
  }
  {
    // Held for the whole merge, so a single lookup sees the state before or after a document,
    // never a part of it.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : filing.instances) instances_[entry.first] = std::move(entry.second);
    for (auto& entry : filing.proxyInstanceInfos)
      proxyInstanceInfos_[entry.first] = std::move(entry.second);
    edgeProxyAddress_ = filing.edgeProxyAddress;
  }
  if (hasAppId) {
    SdkContext::GetInstance().SetAppId(appId);
    LogUtils::d(kTag, "Extracted AppId from token: " + appId);
  }
  return true;
}

// An unknown id yields a default record, which callers recognise by its empty token or address.
InstanceAccessInfo AccessInfoManager::getInstanceAccessInfo(const std::string& instanceId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = instances_.find(instanceId);
  return found == instances_.end() ? InstanceAccessInfo() : found->second;
}

// Must not hold mutex_ itself, because getInstanceAccessInfo locks it for each id and std::mutex
// is not recursive. The result keeps the input order and is shorter than the input when ids are
// missing.
std::vector<TokenInfo> AccessInfoManager::getTokenInfos(const std::vector<std::string>& instanceIds) {
  std::vector<TokenInfo> infos;
  std::vector<std::string> missing;
  for (const auto& id : instanceIds) {
    const InstanceAccessInfo record = getInstanceAccessInfo(id);
    if (!record.token.empty()) {
      infos.push_back({record.token, id});
    } else {
      log("Token is not set", id);
      missing.push_back(id);
    }
  }
  if (!missing.empty()) onTokenNotFound(missing);
  return infos;
}

// Groups ids by operator address so that a caller can address each operator once. Unknown ids are
// dropped silently, and ids within a group keep their input order.
std::unordered_map<std::string, std::vector<std::string>> AccessInfoManager::getOperatorInstanceMap(
    const std::vector<std::string>& instanceIds) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::unordered_map<std::string, std::vector<std::string>> byOperator;
  for (const auto& id : instanceIds) {
    auto found = instances_.find(id);
    if (found != instances_.end()) byOperator[found->second.operatorAddress].push_back(id);
  }
  return byOperator;
}

// Returns the id and its Data as JSON text, percent-encoded for use in a URL, or empty text for an
// unknown id.
std::string AccessInfoManager::getProxyInstanceInfo(const std::string& instanceId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = proxyInstanceInfos_.find(instanceId);
  if (found == proxyInstanceInfos_.end()) {
    LogUtils::e(kTag, "getProxyInstanceInfo id:" + instanceId + " not found");
    return std::string();
  }
  Json::Value object(Json::objectValue);
  object["InstanceId"] = instanceId;
  object["Data"] = found->second;
  return StringUtil::UrlEncode(StringUtil::ToJsonString(object));
}

Json::Value AccessInfoManager::getProxyInstancesInfo(const std::vector<std::string>& instanceIds) {
  if (instanceIds.empty()) {
    LogUtils::e(kTag, "getProxyInstancesInfo instanceIds empty");
    // An empty request yields a JSON string, not an array. A request with only unknown ids yields
    // an empty array, so callers must tell the two apart.
    return Json::Value("");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value list(Json::arrayValue);
  for (const auto& id : instanceIds) {
    auto found = proxyInstanceInfos_.find(id);
    if (found == proxyInstanceInfos_.end()) continue;
    Json::Value object(Json::objectValue);
    object["InstanceId"] = id;
    object["Data"] = found->second;
    list.append(object);
  }
  return list;
}

// Returns a copy, since a reference could be read while setInstanceAccessInfo replaces the
// address.
std::string AccessInfoManager::edgeProxyAddress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return edgeProxyAddress_;
}

void AccessInfoManager::log(const std::string& message, const std::string& instanceId) const {
  std::cerr << "[AccessInfoManager] " << message << ": " << instanceId << std::endl;
}

// Writes the ids straight to standard error instead of through LogUtils. It reads no member, so it
// needs no lock.
void AccessInfoManager::onTokenNotFound(const std::vector<std::string>& instanceIds) const {
  std::cerr << "[AccessInfoManager] Token not found for instances: ";
  for (const auto& id : instanceIds) std::cerr << id << ' ';
  std::cerr << std::endl;
}

}  // namespace velksdk
