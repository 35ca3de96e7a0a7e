/*
 * Checks how one text from a channel is turned into a decision: drop it, push it on, or match it
 * to a sent message by number. Each case passes a label and a text through Read, then looks at the
 * returned fields and at the captured log. The log is part of the contract, since unusable input
 * has to leave a warning and secrets or payloads must not appear in it. Loops that judge the log
 * case by case clear it before each read.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <json/reader.h>

#include "../../support/capturing_logger.h"
#include "core/datachannel/inbound_message_reader.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

using Action = InboundMessage::Action;

const char* const kLabels[] = {"hb", "km", "ack", "cd", "svr", "cloud_device"};

class InboundMessageReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { logger_ = test::CapturingLogger::Install(0); }
  void TearDown() override { LogUtils::SetLogger(nullptr); }

  // Builds the same kind of tag that a channel's observer would log under, so only label and text
  // vary between cases.
  InboundMessage Read(const std::string& label, const std::string& text) {
    return InboundMessageReader::Read(label, text, "[s|DataChannelObserver_" + label + "]");
  }

  // Looks at all lines since the last Clear and counts level 3 and above as a warning.
  bool Warned() const {
    for (const auto& line : logger_->Lines()) {
      if (line.level >= 3) return true;
    }
    return false;
  }

  std::shared_ptr<test::CapturingLogger> logger_;
};

// One row of the routing table. For a dropped message only the action is compared, so its
// remaining columns are fillers.
struct RoutingCase {
  const char* label;
  const char* text;
  Action action;
  const char* message;  // compact JSON of what is handed on, "" when dropped
  const char* instanceId;
  int64_t seq;
};

TEST_F(InboundMessageReaderTest, RoutesEachMessageByChannelAndShape) {
  // The same screen info is dropped on "km" but pushed on "svr", and without "orientation" it is
  // pushed on "km" too. On "ack", a text without "seq" is pushed whole, while one with "seq" hands
  // on only its "data", which may also be a string holding JSON. A number such as 1.5 is refused
  // as "seq".
  const RoutingCase cases[] = {
      {"km", R"({"screen_width":1080,"screen_height":1920,"orientation":0})", Action::Drop, "", "",
       0},
      {"svr", R"({"screen_width":1080,"screen_height":1920,"orientation":0})", Action::Push,
       R"({"orientation":0,"screen_height":1920,"screen_width":1080})", "", 0},
      {"km", R"({"screen_width":1080,"screen_height":1920})", Action::Push,
       R"({"screen_height":1920,"screen_width":1080})", "", 0},
      {"ack", R"({"type":"cursor_state","user":"i1"})", Action::Push,
       R"({"type":"cursor_state","user":"i1"})", "i1", 0},
      {"ack", R"({"seq":10005,"data":{"code":0},"user":"i1"})", Action::MatchAck, R"({"code":0})",
       "i1", 10005},
      {"ack", R"({"seq":99,"data":{"type":"x"}})", Action::MatchAck, R"({"type":"x"})", "", 99},
      {"ack", R"({"seq":99,"data":"{\"code\":0}"})", Action::MatchAck, R"({"code":0})", "", 99},
      {"ack", R"({"seq":99,"data":"not json"})", Action::Drop, "", "", 0},
      {"ack", R"({"seq":99})", Action::Drop, "", "", 0},
      {"ack", R"({"seq":"x"})", Action::Drop, "", "", 0},
      {"ack", R"({"seq":{"a":1},"data":{}})", Action::Drop, "", "", 0},
      {"ack", R"({"seq":1.5,"data":{}})", Action::Drop, "", "", 0},
      {"hb", R"({"type":"hb","user":["i1"]})", Action::Drop, "", "", 0},
      {"cloud_device", R"({"type":{"x":1}})", Action::Drop, "", "", 0},
      {"cd", R"({"type":"cursor","user":"i2"})", Action::Push, R"({"type":"cursor","user":"i2"})",
       "i2", 0},
  };
  for (const auto& c : cases) {
    logger_->Clear();
    InboundMessage read = Read(c.label, c.text);
    // Adds label and text to any failure below, since all rows share the same checks.
    SCOPED_TRACE(std::string(c.label) + " " + c.text);
    EXPECT_EQ(read.action, c.action);
    if (c.action != Action::Drop) {
      // Compared as compact text with sorted keys, so the key order of the input does not matter.
      EXPECT_EQ(StringUtil::ToJsonString(read.message), c.message);
      EXPECT_EQ(read.instanceId, c.instanceId);
      EXPECT_EQ(read.seq, c.seq);
    }
  }
}

TEST_F(InboundMessageReaderTest, ShapesOtherThanAnObjectAreDroppedWithAWarningOnEveryChannel) {
  const char* const texts[] = {"[]", "42", "\"text\"", "null", "true", "{\"a\":", "", "\xff\xfe",
                               "{\"seq\":\"x\"}", "{\"user\":7}"};
  for (const char* label : kLabels) {
    for (const char* text : texts) {
      // A malformed "seq" is expected to be refused on "ack" only, so the other channels skip this
      // text.
      if (std::string(label) != "ack" && std::string(text) == "{\"seq\":\"x\"}") continue;
      logger_->Clear();
      EXPECT_EQ(Read(label, text).action, Action::Drop) << label << " " << text;
      EXPECT_TRUE(Warned()) << label << " " << text;
    }
  }
}

// Starts from valid messages and damages them slightly, which keeps many texts close to real
// shapes and gets deeper into the reader than pure noise would. The fixed seed makes each run
// repeat the same texts.
TEST_F(InboundMessageReaderTest, FuzzedTextsNeverThrowAndUnusableOnesAreDroppedWithAWarning) {
  std::mt19937 random(20261219);
  const std::string alphabet = "{}[]\":,0123456789.-eE tfnulrsaqdy\\\x01\xc3\xa9";
  const std::string seeds[] = {R"({"seq":10000,"data":{"code":0},"user":"i1"})",
                               R"({"type":"set_master","user":"i1","data":{"status":"on"}})",
                               R"({"screen_width":1,"screen_height":2,"orientation":0})"};
  for (int i = 0; i < 1000; ++i) {
    std::string text = seeds[i % 3];
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the length. An insert then appends, while erase and replace have
      // nothing to act on and are skipped, so an edit can leave the text unchanged.
      const size_t at = random() % (text.size() + 1);
      switch (random() % 3) {
        case 0: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
        case 1: if (at < text.size()) text.erase(at, 1); break;
        default: if (at < text.size()) text[at] = alphabet[random() % alphabet.size()];
      }
    }
    for (const char* label : kLabels) {
      logger_->Clear();
      // Declared outside the assertion so that the result can be examined after it.
      InboundMessage read;
      ASSERT_NO_THROW(read = Read(label, text)) << text;
      // Filtered screen info is a deliberate drop, so it is the one kind that needs no warning.
      if (read.action == Action::Drop && !logger_->AnyContains("Filtered screen info")) {
        EXPECT_TRUE(Warned()) << label << " " << text;
      }
    }
  }
  // Deep nesting goes past the JSON reader's limit.
  ASSERT_NO_THROW(EXPECT_EQ(Read("svr", std::string(5000, '[')).action, Action::Drop));
}

TEST_F(InboundMessageReaderTest, TextsHoldingAKeyOrTokenAreLoggedByChannelAndSizeOnly) {
  const char* const texts[] = {R"({"type":"metric","metric_sig_key":"SIGKEY-1234"})",
                               R"({"type":"hb","data":{"token":"TOKEN-5678"}})",
                               R"({"seq":5,"data":{"token":"TOKEN-5678"}})",
                               R"({"seq":5})"};
  for (const char* label : kLabels) {
    for (const char* text : texts) Read(label, text);
  }
  // This text and the next are cut off before the closing brace. They cannot be parsed, and the
  // error path must keep the token out of the log as well.
  Read("ack", R"({"seq":5,"data":"{\"token\":\"TOKEN-5678\"")");
  Read("svr", R"({"token":"TOKEN-5678")");
  EXPECT_FALSE(logger_->AnyContains("SIGKEY"));
  EXPECT_FALSE(logger_->AnyContains("TOKEN-5678"));
  // The withheld form still names the channel, so a trace of the message remains.
  EXPECT_TRUE(logger_->AnyContains("Received text message on channel svr: <withheld"));
}

// A report line needs both the "cloud_device" label and a group-control type. The same
// "set_master" on "svr" gives none, and the message is pushed in either case.
TEST_F(InboundMessageReaderTest, GroupControlMessagesOnCloudDeviceGoToTheReportLog) {
  const struct {
    const char* label;
    const char* type;
    bool reported;
  } cases[] = {{"cloud_device", "set_master", true},
               {"cloud_device", "set_sync_list", true},
               {"cloud_device", "multi_streaming_request", true},
               {"cloud_device", "trans_message", false},
               {"svr", "set_master", false}};
  for (const auto& c : cases) {
    InboundMessage read = Read(c.label, std::string(R"({"type":")") + c.type + "\"}");
    EXPECT_EQ(read.action, Action::Push) << c.type;
    EXPECT_EQ(!read.reportLine.empty(), c.reported) << c.label << " " << c.type;
    if (c.reported) {
      // A search limited to position 0 tests that the line starts with this text.
      EXPECT_EQ(read.reportLine.rfind("Received text message on channel cloud_device: ", 0), 0u);
    }
  }
}

// Group-control texts are traced in full, others only by type and size. The size counts the whole
// text, so {"note":"CLOUD-PAYLOAD"} gives 24 bytes, and its missing type is shown as a question
// mark.
TEST_F(InboundMessageReaderTest, CloudDeviceTextsBesideGroupControlAreTracedByTypeAndSize) {
  const struct {
    std::string text;
    std::string traced;
  } cases[] = {
      {R"({"type":"set_master","user":"i1","data":{"status":"on"}})",
       R"({"type":"set_master","user":"i1","data":{"status":"on"}})"},
      {R"({"type":"trans_message","data":{"msg":"APP-PAYLOAD"}})", "<type trans_message, 53 bytes>"},
      {R"({"type":"vendor_news","note":"CLOUD-PAYLOAD"})", "<type vendor_news, 45 bytes>"},
      {R"({"note":"CLOUD-PAYLOAD"})", "<type ?, 24 bytes>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read("cloud_device", c.text).action, Action::Push) << c.text;
    EXPECT_TRUE(logger_->AnyContains("Received text message on channel cloud_device: " + c.traced))
        << "no trace line showing " << c.traced;
  }
  // The log is not cleared between cases, so this one search covers all of them.
  for (const auto& line : logger_->Matching("PAYLOAD")) ADD_FAILURE() << "logged: " << line.message;
}

// Only null and containers without members count as empty. A zero or an empty string is still a
// value, so an answer carrying one is not treated as missing its data.
TEST(InboundMessageDataTest, EmptyDataIsNullOrAnEmptyContainer) {
  EXPECT_TRUE(InboundMessageReader::IsEmptyData(Json::Value()));
  EXPECT_TRUE(InboundMessageReader::IsEmptyData(Json::Value(Json::objectValue)));
  EXPECT_TRUE(InboundMessageReader::IsEmptyData(Json::Value(Json::arrayValue)));
  EXPECT_FALSE(InboundMessageReader::IsEmptyData(Json::Value(0)));
  EXPECT_FALSE(InboundMessageReader::IsEmptyData(Json::Value("")));
}

}  // namespace
}  // namespace velksdk
