/*
 * Checks batch tasks from parameter validation to the merged result, along with the download,
 * image and upload calls of AndroidInstanceImpl. The fixture files two operators in an
 * AccessInfoManager, hands it to the instance and replaces the HTTP post with a hook that records
 * each request and makes up an answer. Run sends a JSON task through RequestBatchTask, parses the
 * output and frees it. Tests then compare the recorded posts, the result for each id and the log;
 * status_ sets the HTTP status that the hook returns.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include "capturing_logger.h"
#include "core/biz/access_info_manager.h"
#include "core/biz/android_instance_impl.h"
#include "core/biz/batch_task_validators.h"
#include "utils/base64_utils.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

// The success flag of parse is dropped, so text that does not parse shows only in what the caller
// then finds in the value.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

TEST(BatchTaskValidatorsTest, RulesByType) {
  // Optional members such as DPI and GPSInfo may be missing but must have the right type when
  // present. Sensor values are judged by their number, not their types: [1,"x",null] passes and
  // [1,2] does not. A height of 3000000000 is above 2147483647, the largest 32-bit int. A task
  // without parameters needs an empty object; null is refused.
  struct Case {
    const char* type;
    const char* params;
    bool valid;
  } cases[] = {
      {"ModifyResolution", R"({"Width":720,"Height":1280})", true},
      {"ModifyResolution", R"({"Width":720,"Height":1280.5})", false},
      {"ModifyResolution", R"({"Width":720,"Height":1280,"DPI":"320"})", false},
      {"ModifyResolution", R"({"Width":720.0,"Height":3000000000})", false},
      {"ModifySensor", R"({"Type":"acc","Accuracy":1,"Values":[1,"x",null]})", true},
      {"ModifySensor", R"({"Type":"acc","Accuracy":1,"Values":[1,2]})", false},
      {"Shake", "{}", true},
      {"Shake", R"({"x":1})", false},
      {"Reboot", "null", false},
      {"ModifyGPS", R"({"Longitude":1,"Latitude":2})", true},
      {"Mute", R"({"Mute":1})", false},
      {"Mute", R"({"Mute":true})", true},
      {"ModifyInstanceProperties", R"({"DeviceInfo":{}})", true},
      {"ModifyInstanceProperties", R"({"DeviceInfo":{},"GPSInfo":[]})", false},
      {"StartApp", R"({"PackageName":"p"})", false},
      {"Paste", R"({"Text":"hi"})", true},
      {"MediaSearch", R"({"Keyword":3})", false},
      {"AddKeepAliveList", R"({"AppList":[]})", true},
      {"Paste", R"("text")", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidateSingleTaskParam(c.type, Parse(c.params)), c.valid) << c.type << " " << c.params;
  }
  // Adding or removing a task type changes this count, so the number has to be updated with the
  // table.
  EXPECT_EQ(GetValidators().size(), 40u);
  // Type names are matched exactly: neither another case nor a trailing space is forgiven.
  EXPECT_FALSE(ValidateTaskType("reboot"));
  EXPECT_FALSE(ValidateTaskType("Reboot "));
  // The parameters are keyed by instance, so an empty object has nothing to check and passes.
  EXPECT_TRUE(ValidateTaskParams("StartApp", Json::Value(Json::objectValue)));
  // One bad entry refuses the whole set: "a" is complete, but "b" lacks the ActivityName.
  EXPECT_FALSE(ValidateTaskParams(
      "StartApp", Parse(R"({"a":{"PackageName":"p","ActivityName":"x"},"b":{"PackageName":"p"}})")));
}

// Two operators behind a recording HTTP seam.
class BatchTaskTest : public ::testing::Test {
 protected:
  struct Post {
    std::string url;
    Json::Value body;
    std::vector<std::string> headers;
  };

  // Leaves "a" and "b" behind op-one and "c" behind op-two. The part of the token after "_" is the
  // text that the log check searches for.
  void SetUp() override {
    log_ = test::CapturingLogger::Install(0);
    manager_ = std::make_shared<AccessInfoManager>();
    Json::Value root;
    root["AccessInfo"].append(Group("https://op-one", {"a", "b"}));
    root["AccessInfo"].append(Group("https://op-two", {"c"}));
    ASSERT_TRUE(manager_->setInstanceAccessInfo(
        Base64Utils::Base64Encode(StringUtil::ToJsonString(root)), "1300_secret-token"));
    instance_.SetAccessInfoManager(manager_);
    instance_.SetPost([this](const std::string& url, const std::string& body,
                             const std::vector<std::string>& headers) {
      // Held for the whole call, so that posts_.back() below is still this call's entry if two
      // operators are posted to at once.
      std::lock_guard<std::mutex> lock(mutex_);
      posts_.push_back({url, Parse(body), headers});
      Json::Value answer;
      answer["Code"] = 0;
      // Answers just the ids in this request, so an id that was sent to no operator gets no entry
      // from here.
      for (const auto& id : posts_.back().body["Params"].getMemberNames()) {
        answer["SuccResult"][id]["Code"] = 0;
        answer["SuccResult"][id]["Msg"] = "rebooted " + id;
      }
      HttpResponse response;
      // The body reports success whatever the status is, so with status_ at 500 a failure in the
      // result can only come from the status.
      response.status_code = status_;
      response.body = StringUtil::ToJsonString(answer);
      return response;
    });
  }

  // Leaves out the zone, the WebRTC address and InstancesInfo; SetUp asserts that a document
  // without them is accepted.
  static Json::Value Group(const std::string& address, const std::vector<std::string>& ids) {
    Json::Value group;
    group["OperatorAddress"] = address;
    group["Timestamp"] = 1;
    group["SecretId"] = "sid";
    group["AppId"] = 1300;
    for (const auto& id : ids) {
      group["InstanceIds"].append(id);
      Json::Value instance;
      instance["Id"] = id;
      instance["IP"] = "127.0.0.1";
      instance["Sign"] = "sign";
      group["Instances"].append(instance);
    }
    return group;
  }

  // Leaves *result untouched when the call gives no output, so a reused variable may still hold an
  // earlier answer.
  int32_t Run(const std::string& input, Json::Value* result) {
    char* output = nullptr;
    size_t size = 0;
    const int32_t code = instance_.RequestBatchTask(input.c_str(), &output, &size);
    if (output) {
      // The size counts the terminating zero: an output of "{}" has size 3.
      EXPECT_EQ(size, std::string(output).size() + 1);
      *result = Parse(output);
      // The buffer goes back through FreeResult, and only after Parse has built its own value from
      // it.
      instance_.FreeResult(output);
    }
    return code;
  }

  std::shared_ptr<test::CapturingLogger> log_;
  std::shared_ptr<AccessInfoManager> manager_;
  AndroidInstanceImpl instance_;
  std::mutex mutex_;
  std::vector<Post> posts_;
  int status_ = 200;
};

// "d" has no access record, so it is posted nowhere and its result is filled in locally with -103.
TEST_F(BatchTaskTest, OneRequestPerOperatorWithItsOwnIds) {
  Json::Value result;
  ASSERT_EQ(Run(R"({"TaskType":"Reboot","Params":{"a":{},"b":{},"c":{},"d":{}}})", &result), 0);
  ASSERT_EQ(posts_.size(), 2u);
  EXPECT_NE(posts_[0].body["RequestID"].asString(), posts_[1].body["RequestID"].asString());
  for (const auto& post : posts_) {
    // The order of the two posts is not fixed, so each one is recognised by its address.
    const bool one = post.url == "https://op-one/KvuOperator/BatchTask";
    EXPECT_TRUE(one || post.url == "https://op-two/KvuOperator/BatchTask") << post.url;
    const auto ids = post.body["Params"].getMemberNames();
    // getMemberNames returns the names sorted, which makes this comparison independent of the
    // order in which they were added.
    EXPECT_EQ(ids, one ? (std::vector<std::string>{"a", "b"}) : std::vector<std::string>{"c"});
    EXPECT_EQ(post.body["TokenInfos"].size(), ids.size());
    EXPECT_EQ(post.body["TaskType"], "Reboot");
    ASSERT_EQ(post.headers.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(post.headers[0].rfind("InstanceInfo: ", 0), 0u);
    EXPECT_EQ(post.url.find("token"), std::string::npos);
  }
  EXPECT_EQ(result["a"]["Msg"], "rebooted a");
  EXPECT_EQ(result["c"]["Msg"], "rebooted c");
  EXPECT_EQ(result["d"]["Code"], -103);
  EXPECT_EQ(result["d"]["Msg"], "No response for this instance");
  for (const auto& line : log_->Lines()) {
    EXPECT_EQ(line.message.find("secret-token"), std::string::npos) << line.message;
  }
}

TEST_F(BatchTaskTest, RefusedInputsAndFailedOperators) {
  Json::Value result;
  // "[1]" is valid JSON but not an object, so it is reported as a missing TaskType and not as a
  // parse error. The deep row nests 1001 arrays, past jsoncpp's limit, and must end as a parse
  // error too.
  struct Case {
    std::string input;
    const char* logged;
  } refused[] = {
      {"[1]", "missing or invalid TaskType, input JSON: "},
      {"{bad", "parse input JSON failed:"},
      {R"({"TaskType":"Reboot","Params":)" + std::string(1001, '['), "parse input JSON failed:"},
      {R"({"TaskType":"reboot","Params":{}})", "unknown task type, input JSON: "},
      {R"({"TaskType":"Reboot"})", "missing or invalid Params, input JSON: "},
      {R"({"TaskType":"Reboot","Params":{"a":{"x":1}}})", "incorrect parameter format, input JSON: "},
  };
  for (const auto& c : refused) {
    log_->Clear();
    // All these refusals return the same code; only the log tells them apart.
    EXPECT_EQ(Run(c.input, &result), 100011) << c.input;
    EXPECT_TRUE(log_->AnyContains(c.logged)) << c.input;
  }
  EXPECT_TRUE(posts_.empty());
  // Params that are present but empty are not refused, unlike missing ones: the call succeeds with
  // an empty object.
  ASSERT_EQ(Run(R"({"TaskType":"Reboot","Params":{}})", &result), 0);
  EXPECT_TRUE(result.isObject() && result.empty());
  status_ = 500;
  // An operator's HTTP failure does not fail the call. The return code stays 0 and the id carries
  // -101 instead.
  ASSERT_EQ(Run(R"({"TaskType":"Reboot","Params":{"a":{}}})", &result), 0);
  EXPECT_EQ(result["a"]["Code"], -101);
}

TEST_F(BatchTaskTest, PlainHttpOperatorsNeedTheTestSwitch) {
  Json::Value root;
  // This adds "p" to the records from SetUp, so "a" is still served over https.
  root["AccessInfo"].append(Group("http://op-plain", {"p"}));
  ASSERT_TRUE(manager_->setInstanceAccessInfo(
      Base64Utils::Base64Encode(StringUtil::ToJsonString(root)), "1300_t"));
  // The variable might be inherited from the shell that runs the tests, which would change the
  // outcome.
  unsetenv("VELK_ALLOW_HTTP_OPERATOR");
  Json::Value result;
  // One plain HTTP operator stops the whole batch before anything is sent, so "a" is not posted
  // either.
  EXPECT_EQ(Run(R"({"TaskType":"Reboot","Params":{"p":{},"a":{}}})", &result), 100013);
  EXPECT_TRUE(posts_.empty());
  char buffer[512];
  EXPECT_FALSE(instance_.GetInstanceImage(buffer, sizeof(buffer), "p", 0, 0, 80));
  setenv("VELK_ALLOW_HTTP_OPERATOR", "1", 1);
  EXPECT_EQ(Run(R"({"TaskType":"Reboot","Params":{"p":{}}})", &result), 0);
  // The environment belongs to the process and would reach later tests. The check above is an
  // EXPECT, so this line runs even if it fails.
  unsetenv("VELK_ALLOW_HTTP_OPERATOR");
}

TEST_F(BatchTaskTest, AddressesAreEncodedAndCarryNoToken) {
  char buffer[512];
  ASSERT_TRUE(instance_.GetInstanceDownloadAddress(buffer, sizeof(buffer), "a", "/sdcard/a b&c"));
  const std::string url = buffer;
  // The path is percent-encoded: "/" becomes %2F, the space %20 and "&" %26. A bare "&" would end
  // the path parameter early.
  EXPECT_EQ(url.rfind("https://op-one/KvuDownload?instance_id=a&path=%2Fsdcard%2Fa%20b%26c", 0), 0u)
      << url;
  EXPECT_EQ(url.find("token"), std::string::npos);
  EXPECT_NE(url.find("&InstanceInfo="), std::string::npos);
  // Exactly the length is too small; one more byte is enough.
  char exact[512];
  // The filler shows that a refused call writes nothing into the buffer.
  std::memset(exact, 'x', sizeof(exact));
  EXPECT_FALSE(instance_.GetInstanceDownloadAddress(exact, static_cast<int>(url.size()), "a",
                                                    "/sdcard/a b&c"));
  EXPECT_EQ(exact[0], 'x');
  EXPECT_TRUE(instance_.GetInstanceDownloadAddress(exact, static_cast<int>(url.size()) + 1, "a",
                                                   "/sdcard/a b&c"));
  // Both sides must be set for a size to be sent: 100 by 0 leaves out the width as well.
  ASSERT_TRUE(instance_.GetInstanceImage(buffer, sizeof(buffer), "a", 100, 0, 80));
  EXPECT_EQ(std::string(buffer).find("screenshot_width"), std::string::npos);
  ASSERT_TRUE(instance_.GetInstanceImage(buffer, sizeof(buffer), "a", 100, 200, 80));
  EXPECT_NE(std::string(buffer).find("&screenshot_width=100&screenshot_height=200"), std::string::npos);
  EXPECT_FALSE(instance_.GetInstanceDownloadAddress(buffer, sizeof(buffer), "a", nullptr));
}

TEST_F(BatchTaskTest, UploadsRefuseNonAsciiAndUnknownInstances) {
  char* output = nullptr;
  size_t size = 0;
  // The path ends in the two UTF-8 bytes of an accented letter. The call returns false yet still
  // hands out a JSON answer, so the output has to be freed after a failure too.
  EXPECT_FALSE(instance_.UploadFiles("a", {{"/tmp/caf\xc3\xa9", ""}}, &output, &size, {}));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(Parse(output)["Code"], -102);
  instance_.FreeResult(output);
  // The id has no access record, so there is neither a token nor an operator address to upload
  // with.
  EXPECT_FALSE(instance_.UploadMedia("nobody", {{"/tmp/x", ""}}, &output, &size, {}));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(Parse(output)["Message"], "Token or OperatorAddress is empty");
  instance_.FreeResult(output);
}

}  // namespace
}  // namespace velksdk
