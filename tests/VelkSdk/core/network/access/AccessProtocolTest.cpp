/*
 * Checks how access parameters become a URL, an action name, headers and a JSON body for each
 * access type, and how the same data is written to the log with its credentials masked. Two
 * helpers build baseline parameters, and each test changes just the fields it is about. Expected
 * bodies are compared as exact text, so key order and compact output count.
 */
#include <gtest/gtest.h>

#include "core/network/access_protocol.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

// Leaves both kinds of instance info unset, so a test can add one or both and see its effect.
AccessParams Single() {
  AccessParams params(SINGLE, {"I"}, "T");
  params.address = "https://A";
  return params;
}

AccessParams Group(int type) {
  AccessParams params(type, {"i1", "i2"}, "T");
  params.address = "https://A";
  // Both addresses are set so that the expected URLs show groups and multi-stream going to the
  // edge address instead of the plain one.
  params.edge_proxy_address = "https://E";
  // Each pair is the token first, then its instance id.
  params.token_infos = {{"t1", "i1"}, {"t2", "i2"}};
  params.instances_info = Json::Value(Json::arrayValue);
  params.instances_info.append(Json::Value(Json::objectValue));
  params.instances_info[0]["InstanceId"] = "i1";
  params.instances_info[0]["Data"] = "d1";
  // Set on purpose: this text must turn up in neither the headers nor the body of a group request.
  params.instance_info = "ignored-for-groups";
  return params;
}

struct ProtocolCase {
  const char* name;
  AccessParams params;
  // Kept apart from params because the body builder takes it as its own argument. When empty, its
  // key is left out of the body altogether.
  std::string clientSession;
  const char* url;
  const char* action;
  std::map<std::string, std::string> headers;
  const char* body;
};

TEST(AccessProtocolTest, UrlActionHeadersAndBodyByAccessType) {
  // With both infos set, the proxy one wins: P goes into its own header and into the body as
  // InstanceInfo, and N appears nowhere. When N is set alone, as in withInfo, it travels as a
  // header and stays out of the body.
  AccessParams withProxy = Single();
  withProxy.proxy_instance_info = "P";
  withProxy.instance_info = "N";
  AccessParams withInfo = Single();
  withInfo.instance_info = "N";
  // A missing id drops its key, but a missing token is still sent, as "Bearer " in the header and
  // as an empty Token in the body.
  AccessParams noIds(SINGLE, {}, "");
  noIds.address = "https://A";
  // An unknown type gives an empty URL and a body with just the request id, though the usual
  // headers are still built.
  AccessParams unknown(7, {"I"}, "T");
  unknown.address = "https://A";
  const ProtocolCase cases[] = {
      {"single with proxy info", withProxy, "C", "https://A/play", "Play",
       {{"Authorization", "Bearer T"},
        {"Content-Type", "application/json"},
        {"Pelto-Proxy-Instance-Info", "P"}},
       R"({"AndroidInstanceId":"I","ClientSession":"C","InstanceInfo":"P","RequestID":"R","Token":"T"})"},
      {"single with instance info", withInfo, "C", "https://A/play", "Play",
       {{"Authorization", "Bearer T"}, {"Content-Type", "application/json"}, {"InstanceInfo", "N"}},
       R"({"AndroidInstanceId":"I","ClientSession":"C","RequestID":"R","Token":"T"})"},
      {"single without ids, token or session", noIds, "", "https://A/play", "Play",
       {{"Authorization", "Bearer "}, {"Content-Type", "application/json"}},
       R"({"RequestID":"R","Token":""})"},
      {"group through the edge", Group(GROUP), "C", "https://E/group/play", "GroupPlay",
       {{"Authorization", "Bearer T"}, {"Content-Type", "application/json"}},
       R"({"ClientSessions":["C"],"InstancesInfo":[{"Data":"d1","InstanceId":"i1"}],"RequestID":"R","TokenInfos":[{"AndroidInstanceId":"i1","Token":"t1"},{"AndroidInstanceId":"i2","Token":"t2"}]})"},
      {"multi-stream", Group(MULTI_STREAM), "", "https://E/streams/play", "StreamsPlay",
       {{"Authorization", "Bearer T"}, {"Content-Type", "application/json"}},
       R"({"InstancesInfo":[{"Data":"d1","InstanceId":"i1"}],"RequestID":"R","TokenInfos":[{"AndroidInstanceId":"i1","Token":"t1"},{"AndroidInstanceId":"i2","Token":"t2"}]})"},
      {"unknown type", unknown, "C", "", "Unknown",
       {{"Authorization", "Bearer T"}, {"Content-Type", "application/json"}},
       R"({"RequestID":"R"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AccessProtocol::BuildUrl(c.params), c.url);
    EXPECT_EQ(AccessProtocol::GetActionName(c.params), c.action);
    EXPECT_EQ(AccessProtocol::BuildRequestHeadersMap(c.params), c.headers);
    EXPECT_EQ(StringUtil::ToJsonString(
                  AccessProtocol::BuildRequestDataJson(c.params, c.clientSession, "R")),
              c.body);
  }
}

TEST(AccessProtocolTest, HeaderLinesFollowTheMap) {
  AccessParams params = Single();
  params.proxy_instance_info = "P";
  // The lines come out in the map's key order, each as name, colon, space and value.
  EXPECT_EQ(AccessProtocol::BuildRequestHeaders(params),
            (std::vector<std::string>{"Authorization: Bearer T", "Content-Type: application/json",
                                      "Pelto-Proxy-Instance-Info: P"}));
}

TEST(AccessProtocolTest, RequestLineMasksEveryCredentialAndKeepsTheRealSize) {
  AccessParams params = Group(GROUP);
  // Each credential starts with SECRET, so one search of the finished line covers the token, the
  // per-instance token, the instance data and the client session.
  params.token = "SECRET-TOKEN";
  params.token_infos = {{"SECRET-T1", "i1"}};
  params.instances_info[0]["Data"] = "SECRET-DATA";
  Json::Value body = AccessProtocol::BuildRequestDataJson(params, "SECRET-OFFER", "R");
  const std::string line = AccessProtocol::DescribeRequest(
      "http", "https://E/group/play", AccessProtocol::BuildRequestHeadersMap(params), body, 321);
  EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
  EXPECT_NE(line.find("Authorization: ******"), std::string::npos) << line;
  // The size is the 321 passed in by the caller and is not measured on the masked body, whose
  // length differs from what is sent.
  EXPECT_NE(line.find(" BodySize: 321B Body: "), std::string::npos) << line;
  // Instance ids stay readable, so a log line can still be matched to its instance.
  EXPECT_NE(line.find("\"AndroidInstanceId\":\"i1\""), std::string::npos) << line;

  AccessParams single = Single();
  // This value goes into both a header and the body, so it has to be masked in two places.
  single.proxy_instance_info = "SECRET-PROXY";
  single.token = "SECRET-TOKEN";
  const std::string singleLine = AccessProtocol::DescribeRequest(
      "http", "https://A/play", AccessProtocol::BuildRequestHeadersMap(single),
      AccessProtocol::BuildRequestDataJson(single, "C", "R"), 10);
  EXPECT_EQ(singleLine.find("SECRET"), std::string::npos) << singleLine;
}

TEST(AccessProtocolTest, InstanceIdsAndTypeNames) {
  EXPECT_EQ(Group(GROUP).GetInstanceIdsString(), "i1,i2");
  // Without ids the result is an empty string, with no stray comma.
  EXPECT_EQ(AccessParams().GetInstanceIdsString(), "");
  EXPECT_STREQ(AccessTypeName(SINGLE), "SINGLE");
  EXPECT_STREQ(AccessTypeName(GROUP), "GROUP");
  EXPECT_STREQ(AccessTypeName(MULTI_STREAM), "MULTI_STREAM");
  EXPECT_STREQ(AccessTypeName(9), "UNKNOWN");
}

}  // namespace
}  // namespace velksdk
