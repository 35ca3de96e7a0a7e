// Phone operations of a C client against the emulator's two operator endpoints.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "VelkEmulator.h"
#include "velk/velk_sdk.h"

namespace {

using velksdk::test::VelkEmulator;

// A failed parse is not reported here. Malformed text shows up later, when an expectation looks at
// the returned value.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

// Plain Base64 with padding, needed because the client takes its access information encoded. One
// byte "M" (77) gives index 77 >> 2 = 19, "T", then (77 & 3) << 4 = 16, "Q", and two pad signs:
// "TQ==".
std::string Base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts keep bytes above 127 from being sign-extended, which would set the higher
    // bits of n and spoil the neighbouring characters.
    const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += table[(n >> s) & 63];
  }
  // One or two bytes are left over. Two give three characters and one "=", a single one gives two
  // characters and "==".
  if (i < bytes.size()) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= uint8_t(bytes[i + 1]) << 8;
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Builds one AccessInfo entry. Groups differ in their operator address and phones but share the
// WebRTC address. Each id goes into both InstanceIds and Instances, so the two lists stay in step.
Json::Value Group(const std::string& operatorAddress, const std::vector<std::string>& ids) {
  Json::Value group;
  group["OperatorAddress"] = operatorAddress;
  group["WebRTCAddress"] = VelkEmulator::Shared().Address("velkHttp");
  group["Timestamp"] = 1700000000;
  group["SecretId"] = "sid";
  group["AppId"] = 1300000001;
  for (const auto& id : ids) {
    group["InstanceIds"].append(id);
    Json::Value instance;
    instance["Id"] = id;
    instance["IP"] = "127.0.0.1";
    instance["Sign"] = "sign-" + id;
    group["Instances"].append(instance);
  }
  return group;
}

struct Progress {
  int calls = 0;
  double total = 0;
};

// Takes no lock, so the counters may only be read once the upload call has returned. The last
// total reported wins.
void OnProgress(const char* instanceId, void* user, double total, double) {
  auto* progress = static_cast<Progress*>(user);
  EXPECT_STREQ(instanceId, "a");
  ++progress->calls;
  progress->total = total;
}

class CApiOperatorTest : public ::testing::Test {
 protected:
  // The emulator must be ready before its addresses and CA file are asked for, and the CA variable
  // is set before the client is initialised.
  void SetUp() override {
    ASSERT_TRUE(VelkEmulator::Shared().Ready()) << VelkEmulator::Shared().Problem();
    setenv("VELK_CA_FILE", VelkEmulator::Shared().CaFile().c_str(), 1);
    Json::Value root;
    // Phones "a" and "b" belong to the first operator and "c" to the second. The batch test relies
    // on this split, and on "d" being in neither group.
    root["AccessInfo"].append(Group(VelkEmulator::Shared().Address("velkOperator"), {"a", "b"}));
    root["AccessInfo"].append(Group(VelkEmulator::Shared().Address("velkOperator2"), {"c"}));
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    // Kept in a named string because config only holds its c_str() pointer, which has to stay
    // valid through velk_client_init.
    const std::string info = Base64(Json::writeString(writer, root));
    client_ = velk_client_get_instance();
    VelkConfig config{"1300000001_operator-secret", info.c_str(), VELK_SDK_TYPE_CLOUD_STREAM, false, false,
                      nullptr};
    ASSERT_EQ(velk_client_init(client_, &config), VELK_SUCCESS);
    op_ = velk_client_get_android_instance(client_);
    ASSERT_NE(op_, nullptr);
  }

  VelkClientHandle client_ = nullptr;
  VelkAndroidInstanceHandle op_ = nullptr;
};

TEST_F(CApiOperatorTest, BatchTaskGoesToEachOperatorWithItsOwnPhones) {
  char* output = nullptr;
  size_t size = 0;
  // "d" is known to no operator. It must still get an entry in the merged result, with code -103,
  // and must not appear in either posted body.
  const char* input = R"({"TaskType":"Reboot","Params":{"a":{},"b":{},"c":{},"d":{}}})";
  ASSERT_EQ(velk_instance_request(op_, input, &output, &size), VELK_SUCCESS);
  ASSERT_NE(output, nullptr);
  // Parsed into a value of its own first, since output goes back to the library on the next line.
  const Json::Value result = Parse(output);
  velk_instance_free_result(op_, output);
  EXPECT_EQ(result["a"]["Msg"], "Reboot done");
  EXPECT_EQ(result["c"]["Msg"], "Reboot done");
  EXPECT_EQ(result["d"]["Code"], -103);

  std::set<std::string> requestIds;
  for (const char* service : {"velkOperator", "velkOperator2"}) {
    const Json::Value posts = VelkEmulator::Shared().Journal(service, "/KvuOperator/BatchTask");
    ASSERT_EQ(posts.size(), 1u) << service;
    const Json::Value body = Parse(posts[0]["body"].asString());
    requestIds.insert(body["RequestID"].asString());
    // JsonCpp returns member names in sorted order, so they can be compared with a fixed vector.
    const auto ids = body["Params"].getMemberNames();
    EXPECT_EQ(ids, std::string(service) == "velkOperator" ? (std::vector<std::string>{"a", "b"})
                                                          : std::vector<std::string>{"c"});
    EXPECT_EQ(posts[0]["query"].size(), 0u);
    EXPECT_TRUE(posts[0]["headers"].isMember("InstanceInfo")) << posts[0]["headers"];
  }
  // A set drops duplicates, so a size of 2 shows that the two operators got different request ids.
  EXPECT_EQ(requestIds.size(), 2u);
}

TEST_F(CApiOperatorTest, UploadSendsTheTokenInTheHeaderOnly) {
  // Has to be a writable array: mkstemp replaces the X characters in place, and the same array
  // then serves as the path to upload.
  char path[] = "/tmp/velk-upload-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "picture bytes", 13), 13);
  close(fd);
  const char* files[] = {path};
  char* output = nullptr;
  size_t size = 0;
  Progress progress;
  VelkUploadProgressCallback callback{&OnProgress, &progress};
  ASSERT_TRUE(velk_instance_upload_media(op_, "a", files, 1, &output, &size, &callback));
  ASSERT_NE(output, nullptr);
  const Json::Value result = Parse(output);
  velk_instance_free_result(op_, output);
  unlink(path);
  EXPECT_EQ(result["Code"], 0) << result;
  EXPECT_GT(progress.calls, 0);
  const Json::Value posts = VelkEmulator::Shared().Journal("velkOperator", "/KvuUploadMedia");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["query"]["instance_id"], "a");
  EXPECT_FALSE(posts[0]["query"].isMember("token"));
  // HTTP header names are case-insensitive, and the journal lists them as spelled, so both
  // spellings are accepted.
  bool tokenHeader = false;
  for (const auto& name : posts[0]["headers"].getMemberNames())
    tokenHeader |= name == "token" || name == "Token";
  EXPECT_TRUE(tokenHeader) << posts[0]["headers"];

  char address[1024];
  ASSERT_TRUE(velk_instance_get_image(op_, address, sizeof(address), "a", 0, 0, 80));
  const std::string url = address;
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means that
  // the URL starts with this prefix.
  EXPECT_EQ(url.rfind(VelkEmulator::Shared().Address("velkOperator") + "/KvuScreenshot?instance_id=a&", 0), 0u)
      << url;
  // "operator-secret" is the part after the underscore in the token given at SetUp. It must not
  // end up in a URL handed to the caller.
  EXPECT_EQ(url.find("operator-secret"), std::string::npos);
}

}  // namespace
