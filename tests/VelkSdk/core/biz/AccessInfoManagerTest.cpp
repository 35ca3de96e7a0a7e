/*
 * Feeds Base64-encoded JSON access documents to an AccessInfoManager and checks the records,
 * tokens, proxy data and operator grouping it hands back. Group builds one access group, Document
 * puts groups under "AccessInfo" and encodes them, and setInstanceAccessInfo takes the result with
 * a token. Each test gets a fresh manager, but the application id lives in the SdkContext
 * singleton and outlasts a test, so a test that relies on its old value sets it first. The
 * capturing logger shows which message a refusal left and that token tails stay out of the log.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "capturing_logger.h"
#include "core/biz/access_info_manager.h"
#include "core/sdk_context.h"
#include "utils/base64_utils.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

// Takes any JSON value, not just an object, so the refusal tests can also encode a document whose
// root is a plain string.
std::string Encode(const Json::Value& document) {
  return Base64Utils::Base64Encode(StringUtil::ToJsonString(document));
}

// Each id goes into three lists: InstanceIds, Instances and InstancesInfo. Id "a" gets the IP
// "10.0.0.a" and the sign "sign-a", so a test can tell whose data a record holds. With no ids the
// three members do not exist at all, because append is what creates them.
Json::Value Group(const std::string& operatorAddress, const std::vector<std::string>& ids,
                  const std::string& edge = "") {
  Json::Value group;
  group["OperatorAddress"] = operatorAddress;
  group["WebRTCAddress"] = "https://rtc.example";
  group["Zone"] = "z1";
  group["Timestamp"] = Json::Int64(1700000000);
  group["SecretId"] = "secret-id";
  group["AppId"] = 7;
  // The member is left out rather than written empty, so a group without an edge proxy exercises
  // the missing key.
  if (!edge.empty()) group["EdgeProxyAddress"] = edge;
  for (const auto& id : ids) {
    group["InstanceIds"].append(id);
    Json::Value instance;
    instance["Id"] = id;
    instance["IP"] = "10.0.0." + id;
    instance["Sign"] = "sign-" + id;
    group["Instances"].append(instance);
    Json::Value info;
    info["InstanceId"] = id;
    // ProxyInformation compares the whole serialised entry, so a change of shape here must be
    // repeated in its expected string.
    info["Data"]["proxy"] = id;
    group["InstancesInfo"].append(info);
  }
  return group;
}

std::string Document(const std::vector<Json::Value>& groups) {
  Json::Value root;
  for (const auto& group : groups) root["AccessInfo"].append(group);
  return Encode(root);
}

class AccessInfoManagerTest : public ::testing::Test {
 protected:
  // manager_ is built with the fixture object, before SetUp runs, so the logger captures only what
  // happens from here on.
  void SetUp() override { log_ = test::CapturingLogger::Install(0); }
  std::shared_ptr<test::CapturingLogger> log_;
  AccessInfoManager manager_;
};

TEST_F(AccessInfoManagerTest, FilesEveryInitWithItsOwnToken) {
  ASSERT_TRUE(manager_.setInstanceAccessInfo(Document({Group("https://op-a", {"a"})}), "111_tokA"));
  ASSERT_TRUE(manager_.setInstanceAccessInfo(Document({Group("https://op-b", {"b"})}), "222_tokB"));
  // The id follows the latest accepted token: "222_tokB" gives "222", while the record filed under
  // "111_tokA" stays readable below.
  EXPECT_EQ(SdkContext::GetInstance().GetAppId(), "222");
  // An id without a record is left out instead of getting an empty entry, so three ids give two
  // tokens, in the order asked.
  auto tokens = manager_.getTokenInfos({"a", "b", "unknown"});
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].token, "111_tokA");
  EXPECT_EQ(tokens[1].android_instance_id, "b");
  const InstanceAccessInfo a = manager_.getInstanceAccessInfo("a");
  EXPECT_EQ(a.operatorAddress, "https://op-a");
  EXPECT_EQ(a.IP, "10.0.0.a");
  EXPECT_EQ(a.Sign, "sign-a");
  EXPECT_EQ(a.AppId, 7);
  EXPECT_EQ(a.Timestamp, 1700000000);
  // The same id again: the later record wins.
  ASSERT_TRUE(manager_.setInstanceAccessInfo(Document({Group("https://op-c", {"a"})}), "333_tokC"));
  EXPECT_EQ(manager_.getInstanceAccessInfo("a").token, "333_tokC");
  for (const auto& line : log_->Lines()) {
    // The needles for the tokens are only the parts after "_", so a log line may still show the
    // application id.
    for (const char* secret : {"tokA", "tokB", "tokC", "sign-a"})
      EXPECT_EQ(line.message.find(secret), std::string::npos) << line.message;
  }
}

// A batch preview's token group: one token, the application id before its first "_",
// for every phone the one access group names.
TEST_F(AccessInfoManagerTest, OneTokenServesEveryPhoneOfABatchGroup) {
  const std::vector<std::string> phones = {"BP0001", "BP0002", "BP0003"};
  ASSERT_TRUE(manager_.setInstanceAccessInfo(Document({Group("https://op-a", phones)}), "1300000001_9f2c41d0e7"));
  EXPECT_EQ(SdkContext::GetInstance().GetAppId(), "1300000001");
  const auto tokens = manager_.getTokenInfos(phones);
  ASSERT_EQ(tokens.size(), phones.size());
  // The result is compared by position, so getTokenInfos has to keep the order of the ids it was
  // given.
  for (size_t i = 0; i < phones.size(); ++i) {
    EXPECT_EQ(tokens[i].android_instance_id, phones[i]);
    EXPECT_EQ(tokens[i].token, "1300000001_9f2c41d0e7") << "the token of " << phones[i];
    EXPECT_EQ(manager_.getInstanceAccessInfo(phones[i]).Sign, "sign-" + phones[i]);
  }
  EXPECT_FALSE(log_->AnyContains("No underscore found in token"));
}

TEST_F(AccessInfoManagerTest, IdsWithoutInstanceEntryAndTwoGroups) {
  Json::Value first = Group("https://op-a", {"a"}, "https://edge-1");
  // This id is listed in InstanceIds but has no entry in Instances. It still gets a record with
  // the group's fields, such as the zone, while its own fields stay empty.
  first["InstanceIds"].append("lonely");
  Json::Value second = Group("https://op-b", {"b"});
  ASSERT_TRUE(manager_.setInstanceAccessInfo(Document({first, second}), "1_t"));
  const InstanceAccessInfo lonely = manager_.getInstanceAccessInfo("lonely");
  EXPECT_EQ(lonely.zone, "z1");
  // The record's instanceId comes from the Instances entry, so an empty one does not mean that the
  // id is unknown.
  EXPECT_TRUE(lonely.instanceId.empty() && lonely.IP.empty() && lonely.Sign.empty());
  // The edge proxy of the last group, even when it has none.
  EXPECT_EQ(manager_.edgeProxyAddress(), "");
  auto byOperator = manager_.getOperatorInstanceMap({"a", "b", "nobody", "lonely"});
  // The size is checked before operator[] is used, since that would add a missing key. "nobody"
  // has no record and adds no operator, which leaves two.
  EXPECT_EQ(byOperator.size(), 2u);
  EXPECT_EQ(byOperator["https://op-a"], (std::vector<std::string>{"a", "lonely"}));
}

TEST_F(AccessInfoManagerTest, ProxyInformation) {
  Json::Value group = Group("https://op-a", {"a"});
  ASSERT_TRUE(manager_.setInstanceAccessInfo(Document({group}), "1_t"));
  // jsoncpp writes object members in sorted order, so "Data" comes before "InstanceId" although
  // Group sets them the other way round.
  EXPECT_EQ(manager_.getProxyInstanceInfo("a"),
            StringUtil::UrlEncode("{\"Data\":{\"proxy\":\"a\"},\"InstanceId\":\"a\"}"));
  EXPECT_EQ(manager_.getProxyInstanceInfo("x"), "");
  EXPECT_TRUE(log_->AnyContains("getProxyInstanceInfo id:x not found"));
  Json::Value list = manager_.getProxyInstancesInfo({"x", "a"});
  ASSERT_TRUE(list.isArray());
  // The unknown "x" is skipped without a gap, so "a" moves to index 0.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["InstanceId"], "a");
  // With no ids the answer is a string value and not an array, so a caller has to check the type
  // before indexing.
  EXPECT_EQ(manager_.getProxyInstancesInfo({}), Json::Value(""));
  // InstancesInfo as an object files no proxy data and still succeeds.
  Json::Value objectInfo = Group("https://op-a", {"c"});
  objectInfo["InstancesInfo"] = Json::Value(Json::objectValue);
  ASSERT_TRUE(manager_.setInstanceAccessInfo(Document({objectInfo}), "1_t"));
  EXPECT_EQ(manager_.getProxyInstanceInfo("c"), "");
}

TEST_F(AccessInfoManagerTest, RefusalsChangeNothing) {
  ASSERT_TRUE(manager_.setInstanceAccessInfo(Document({Group("https://op-a", {"a"})}), "1_t"));
  Json::Value bad = Group("https://op-z", {"a"});
  bad["Zone"] = Json::Value(Json::arrayValue);
  // Each row holds a document, a token and the message it must leave. The first two rows stop at
  // the check for empty input; the others share the message for documents that cannot be read.
  struct Case {
    std::string info;
    std::string token;
    std::string logged;
  } cases[] = {
      {"", "1_t", "parse accessInfo failed: empty accessInfo or token"},
      {Document({Group("https://op-a", {"a"})}), "", "parse accessInfo failed: empty accessInfo or token"},
      {Encode(Json::Value("not an object")), "1_t", "parse accessInfo failed: error:"},
      {Base64Utils::Base64Encode("{not json"), "1_t", "parse accessInfo failed: error:"},
      {Encode(Json::Value(Json::objectValue)), "1_t", "parse accessInfo failed: error:"},
      {Document({bad}), "1_t", "parse accessInfo failed: error:"},
      // Deeper than jsoncpp's own limit: it throws unless the reader catches.
      {Base64Utils::Base64Encode(std::string(1001, '[')), "1_t", "parse accessInfo failed: error:"},
      {Base64Utils::Base64Encode(R"({"AccessInfo":)" + std::string(1001, '[')), "1_t",
       "parse accessInfo failed: error:"},
  };
  for (const auto& c : cases) {
    // Six rows expect the same message, so without clearing, one row's line would satisfy the next
    // row's check.
    log_->Clear();
    EXPECT_FALSE(manager_.setInstanceAccessInfo(c.info, c.token)) << c.logged;
    EXPECT_TRUE(log_->AnyContains(c.logged)) << c.logged;
  }
  // The refused document that had a bad shape changed no record.
  EXPECT_EQ(manager_.getInstanceAccessInfo("a").operatorAddress, "https://op-a");
}

TEST_F(AccessInfoManagerTest, ARefusedDocumentKeepsTheAppId) {
  // The starting id differs from the "999" that the token would give, so an early change is
  // visible.
  SdkContext::GetInstance().SetAppId("42");
  Json::Value bad = Group("https://op-z", {"a"});
  bad["Zone"] = Json::Value(Json::arrayValue);
  // The three documents fail at different depths: a root of the wrong type, text that is not JSON,
  // and one bad field in an otherwise complete group. The app id may change only after all of
  // these checks.
  for (const std::string& info : {Encode(Json::Value("not an object")), Base64Utils::Base64Encode("{not json"),
                                  Document({bad})}) {
    EXPECT_FALSE(manager_.setInstanceAccessInfo(info, "999_t"));
    EXPECT_EQ(SdkContext::GetInstance().GetAppId(), "42") << "a refused document set the app id from its token";
  }
  // The same token with a good document does change the id, which shows that the token itself was
  // usable in the loop above.
  ASSERT_TRUE(manager_.setInstanceAccessInfo(Document({Group("https://op-a", {"a"})}), "999_t"));
  EXPECT_EQ(SdkContext::GetInstance().GetAppId(), "999") << "an accepted document did not set its token's app id";
}

// Scanned per id, this many took minutes, past the test's time-out.
TEST_F(AccessInfoManagerTest, SixtyThousandPhonesInOneGroup) {
  constexpr int kCount = 60000;
  Json::Value group = Group("https://op-a", {});
  for (int i = 0; i < kCount; ++i) {
    const std::string id = "p" + std::to_string(i);
    group["InstanceIds"].append(id);
    Json::Value instance;  // listed in the reverse order of the ids
    // At i = 0 the id "p0" stands beside the entry of "p59999", so matching the two lists by
    // position would give wrong records.
    instance["Id"] = "p" + std::to_string(kCount - 1 - i);
    instance["IP"] = "ip-" + instance["Id"].asString();
    group["Instances"].append(instance);
  }
  // A second entry of an id does not replace the first.
  Json::Value again;
  // Within one document the first entry of an id wins, whereas across two documents the later
  // record does.
  again["Id"] = "p7";
  again["IP"] = "second";
  group["Instances"].append(again);
  ASSERT_TRUE(manager_.setInstanceAccessInfo(Document({group}), "1_t"));
  // Covers both ends, the middle and the doubled id 7, whose IP must be "ip-p7" and not "second".
  for (int i : {0, 7, kCount / 2, kCount - 1}) {
    const std::string id = "p" + std::to_string(i);
    const InstanceAccessInfo record = manager_.getInstanceAccessInfo(id);
    EXPECT_EQ(record.instanceId, id);
    EXPECT_EQ(record.IP, "ip-" + id) << "the record of " << id;
  }
  EXPECT_EQ(manager_.getOperatorInstanceMap({"p0", "p59999"})["https://op-a"].size(), 2u);
}

TEST_F(AccessInfoManagerTest, TokenWithoutUnderscoreKeepsAppId) {
  SdkContext::GetInstance().SetAppId("42");
  // A token without "_" is still accepted and filed; only the application id is left as it was.
  ASSERT_TRUE(manager_.setInstanceAccessInfo(Document({Group("https://op-a", {"a"})}), "plain"));
  EXPECT_EQ(SdkContext::GetInstance().GetAppId(), "42");
  EXPECT_TRUE(log_->AnyContains("No underscore found in token, cannot extract AppId"));
}

}  // namespace
}  // namespace velksdk
