/*
 * Turns access parameters into the URL, headers and JSON body of a request, and into a log line
 * with the credentials masked. The access type selects the path and the fields; an unknown type
 * yields an empty URL and a body holding just the request id, not an error. BuildRequestDataJson
 * passes one object through the three body steps, each adding its own keys. No state is kept
 * between calls.
 */
#include "core/network/access_protocol.h"

#include "utils/string_util.h"

namespace velksdk {

namespace {

bool IsGroupLike(const AccessParams& params) {
  return params.access_type == GROUP || params.access_type == MULTI_STREAM;
}

// Recurses through objects and arrays and overwrites in place, so it must be given a copy. A
// matching name loses its whole value, whatever the type: in TokenInfos each entry keeps
// AndroidInstanceId and has its Token masked, while an InstancesInfo object becomes one mask
// string. Names match exactly, so a new credential field of the body has to be added here.
void MaskCredentials(Json::Value* value) {
  if (value->isObject()) {
    for (const auto& name : value->getMemberNames()) {
      // The client session holds the offer with its ICE password.
      if (name == "Token" || name == "InstanceInfo" || name == "InstancesInfo" ||
          name == "ClientSession" || name == "ClientSessions") {
        (*value)[name] = AccessProtocol::kMask;
      } else {
        MaskCredentials(&(*value)[name]);
      }
    }
  } else if (value->isArray()) {
    for (auto& element : *value) MaskCredentials(&element);
  }
}

}  // namespace

std::string AccessParams::GetInstanceIdsString() const {
  return StringUtil::Join(instance_ids, ",");
}

const char* AccessTypeName(int accessType) {
  switch (accessType) {
    case SINGLE: return "SINGLE";
    case GROUP: return "GROUP";
    case MULTI_STREAM: return "MULTI_STREAM";
    default: return "UNKNOWN";
  }
}

std::string AccessProtocol::GetRequestAddress(const AccessParams& params) {
  return params.edge_proxy_address.empty() ? params.address : params.edge_proxy_address;
}

// The path is appended as it stands, so the address should not end in a slash: "base/" would give
// "base//play".
std::string AccessProtocol::BuildUrl(const AccessParams& params) {
  switch (params.access_type) {
    case SINGLE: return GetRequestAddress(params) + "/play";
    case GROUP: return GetRequestAddress(params) + "/group/play";
    case MULTI_STREAM: return GetRequestAddress(params) + "/streams/play";
    default: return std::string();
  }
}

std::string AccessProtocol::GetActionName(const AccessParams& params) {
  switch (params.access_type) {
    case SINGLE: return "Play";
    case GROUP: return "GroupPlay";
    case MULTI_STREAM: return "StreamsPlay";
    default: return "Unknown";
  }
}

std::string AccessProtocol::EventCode(const AccessParams& params) {
  switch (params.access_type) {
    case SINGLE: return "server_api_play";
    case GROUP: return "server_api_group_play";
    case MULTI_STREAM: return "server_api_streams_play";
    default: return "server_api_unknown";
  }
}

std::map<std::string, std::string> AccessProtocol::BuildRequestHeadersMap(
    const AccessParams& params) {
  std::map<std::string, std::string> headers = {{"Content-Type", "application/json"},
                                                {"Authorization", "Bearer " + params.token}};
  // Only single access sends instance information as a header; the group types carry it in the
  // body.
  if (params.access_type == SINGLE) {
    if (!params.proxy_instance_info.empty()) {
      headers["Pelto-Proxy-Instance-Info"] = params.proxy_instance_info;
    } else if (!params.instance_info.empty()) {
      headers["InstanceInfo"] = params.instance_info;
    }
  }
  return headers;
}

std::vector<std::string> AccessProtocol::BuildRequestHeaders(const AccessParams& params) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : BuildRequestHeadersMap(params)) {
    lines.push_back(name + ": " + value);
  }
  return lines;
}

void AccessProtocol::BuildTokenData(const AccessParams& params, Json::Value* body) {
  if (params.access_type == SINGLE) {
    // Further ids in the list are not sent for single access, and with an empty list the key is
    // left out.
    if (!params.instance_ids.empty()) (*body)["AndroidInstanceId"] = params.instance_ids.front();
    (*body)["Token"] = params.token;
  } else if (IsGroupLike(params)) {
    // An empty token_infos still sends "TokenInfos" as an empty array.
    Json::Value infos(Json::arrayValue);
    for (const auto& info : params.token_infos) {
      Json::Value entry(Json::objectValue);
      entry["Token"] = info.token;
      entry["AndroidInstanceId"] = info.android_instance_id;
      infos.append(entry);
    }
    (*body)["TokenInfos"] = infos;
  }
}

// For single access without proxy information nothing is added, since instance_info travels as a
// header.
void AccessProtocol::BuildInstancesInfoData(const AccessParams& params, Json::Value* body) {
  if (IsGroupLike(params)) {
    (*body)["InstancesInfo"] = params.instances_info;
  } else if (params.access_type == SINGLE && !params.proxy_instance_info.empty()) {
    (*body)["InstanceInfo"] = params.proxy_instance_info;
  }
}

void AccessProtocol::BuildClientSessionData(const AccessParams& params,
                                            const std::string& clientSession, Json::Value* body) {
  // Leaves the key out altogether instead of sending an empty session.
  if (clientSession.empty()) return;
  if (params.access_type == SINGLE) {
    (*body)["ClientSession"] = clientSession;
  } else if (IsGroupLike(params)) {
    // The group types expect a list, so the one client session is wrapped in an array of length
    // one.
    Json::Value sessions(Json::arrayValue);
    sessions.append(clientSession);
    (*body)["ClientSessions"] = sessions;
  }
}

Json::Value AccessProtocol::BuildRequestDataJson(const AccessParams& params,
                                                 const std::string& clientSession,
                                                 const std::string& requestId) {
  Json::Value body(Json::objectValue);
  body["RequestID"] = requestId;
  BuildTokenData(params, &body);
  BuildInstancesInfoData(params, &body);
  BuildClientSessionData(params, clientSession, &body);
  return body;
}

Json::Value AccessProtocol::MaskedBody(const Json::Value& body) {
  // Masking works on this copy; the caller's body is still to be sent with its real values.
  Json::Value masked = body;
  MaskCredentials(&masked);
  return masked;
}

// The size comes from the caller because masking changes the length of the text printed here.
std::string AccessProtocol::DescribeRequest(const std::string& transport, const std::string& url,
                                            const std::map<std::string, std::string>& headers,
                                            const Json::Value& body, size_t bodySize) {
  std::string headerText;
  for (const auto& [name, value] : headers) {
    // Has to name every credential header that BuildRequestHeadersMap can set; one missing here
    // would be logged in clear.
    const bool secret =
        name == "Authorization" || name == "Pelto-Proxy-Instance-Info" || name == "InstanceInfo";
    if (!headerText.empty()) headerText += "; ";
    headerText += name + ": " + (secret ? kMask : value);
  }
  const Json::Value masked = MaskedBody(body);
  return "[" + transport + "] Request Url: " + url + " Headers: " + headerText +
         " BodySize: " + std::to_string(bodySize) + "B" +
         " Body: " + StringUtil::ToJsonString(masked);
}

}  // namespace velksdk
