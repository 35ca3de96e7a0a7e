// The control channel of a connected leg: the queue before the open, the
// heartbeat, tier switches, and a flood of frames it cannot read.
#include <json/json.h>

#include "VornLegRig.h"

namespace corvane::test {
namespace {

// The parse result is not checked, so callers must test the fields they use before relying on
// them.
Json::Value parse(const std::string& text) {
  Json::Value out;
  Json::Reader().parse(text, out);
  return out;
}

// Searches the raw text, so a part has to match the sender's spacing and escaping exactly, as in
// "track":"audio" without a space after the colon.
bool contains(const std::vector<std::string>& texts, const std::string& part) {
  for (const auto& text : texts)
    if (text.find(part) != std::string::npos) return true;
  return false;
}

TEST_F(VornLegTest, SendsBeforeTheOpenGoOutAfterPullStreamConnectedNewestSixtyFourInOrder) {
  leg_ = makeLeg();
  startLeg(leg_);
  const auto sent = std::chrono::steady_clock::now();
  // Six more than the queue holds: 0 to 5 are pushed out and 6 to 69 stay. The size check that
  // follows relies on the channel not being open yet, as an open would empty the queue.
  for (int i = 0; i < 70; ++i) leg_->sendMessage("{\"n\":" + std::to_string(i) + "}", true);
  EXPECT_EQ(leg_->pendingOutSize(), 64u);
  ASSERT_TRUE(waitUntil([&] { return leg_->dataChannelOpen(); }));
  // Entries older than 3 s at the open are dropped: on a loaded machine the open may come late.
  const bool fresh = std::chrono::steady_clock::now() - sent < std::chrono::milliseconds(2500);
  ASSERT_TRUE(waitUntil([] { return contains(edgeMessages(), "PullStreamConnected"); }));
  if (fresh) {
    // 69 was queued last, so once it has arrived the frames before it have too.
    ASSERT_TRUE(waitUntil([] { return contains(edgeMessages(), "\"n\":69"); }));
  }
  std::vector<int> order;
  // Holds how many queued frames had arrived when PullStreamConnected came. It stays -1 if that
  // never came, so the check for 0 catches both a missing and a late one.
  int pullAt = -1;
  const auto messages = edgeMessages();
  for (size_t i = 0; i < messages.size(); ++i) {
    const Json::Value frame = parse(messages[i]);
    if (messages[i].find("PullStreamConnected") != std::string::npos) pullAt = static_cast<int>(order.size());
    // Only this test's own frames carry n. The isObject test must come first, because isMember may
    // not be called on a string or a number.
    if (frame["kind"] == "broadcast" && frame["payload"].isObject() && frame["payload"].isMember("n"))
      order.push_back(frame["payload"]["n"].asInt());
  }
  EXPECT_EQ(pullAt, 0) << "PullStreamConnected goes before the queued frames";
  if (fresh) {
    ASSERT_EQ(order.size(), 64u);
  }
  // Whatever survived must be the newest frames without a gap. With all 64 the first is 70 - 64 =
  // 6 and the last 69; if only 10 were young enough they must be 60 to 69.
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(70 - order.size() + i));
  EXPECT_EQ(leg_->pendingOutSize(), 0u);
}

TEST_F(VornLegTest, HeartbeatEveryFiveSeconds) {
  leg_ = makeLeg();
  startLeg(leg_);
  std::vector<int64_t> stamps;
  ASSERT_TRUE(waitUntil(
      [&] {
        // Each poll reads the whole list of messages again, so stamps left from the last poll
        // would be counted twice.
        stamps.clear();
        for (const auto& text : edgeMessages()) {
          const Json::Value frame = parse(text);
          if (frame["kind"] == "heartbeat") stamps.push_back(frame["ts"].asInt64());
        }
        return stamps.size() >= 3;
      },
      std::chrono::seconds(30)));
  // The stamps are the leg's own, in milliseconds, so delay on the way to the edge does not blur
  // the 5000 ms spacing, and 100 ms either way is enough.
  for (size_t i = 1; i < stamps.size(); ++i) {
    EXPECT_GE(stamps[i] - stamps[i - 1], 4900);
    EXPECT_LE(stamps[i] - stamps[i - 1], 5100);
  }
}

TEST_F(VornLegTest, SmallTierSendsTheFourReceiveStatesAndTheSinkFollows) {
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(waitUntil([&] { return sink_.width == 720 && leg_->dataChannelOpen(); }));
  // The open's own announcements (big on, audio on) have reached the edge before the switch.
  ASSERT_TRUE(waitUntil([] { return contains(edgeMessages(), "\"track\":\"audio\""); }));
  // Messages up to this index belong to the open and are skipped below, since the open announces
  // receive states of its own.
  const size_t before = edgeMessages().size();
  leg_->setStreamTier("small");
  ASSERT_TRUE(waitUntil([&] { return sink_.width == 360 && sink_.height == 640; }));
  std::vector<std::string> states;
  ASSERT_TRUE(waitUntil([&] {
    // Rebuilt on every poll from the same starting index, so a state is never collected twice
    // while waiting for the fourth.
    states.clear();
    const auto messages = edgeMessages();
    for (size_t i = before; i < messages.size(); ++i) {
      const Json::Value frame = parse(messages[i]);
      if (frame["kind"] == "trackState" && frame["dir"] == "recv")
        states.push_back(frame["track"].asString() + (frame["active"].asBool() ? "+" : "-"));
    }
    return states.size() >= 4;
  }));
  // The order counts: the new tier is switched on before the old one is switched off, and the
  // tiers not in use, then audio, follow as off.
  EXPECT_EQ(states, (std::vector<std::string>{"small+", "big-", "weak-", "audio-"}));
  EXPECT_EQ(leg_->tierSnap(), "small");
}

TEST_F(VornLegTest, AHundredThousandUnreadableFramesLeaveTheLegConnected) {
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(waitUntil([&] { return sink_.frames > 0 && leg_->dataChannelOpen(); }));
  // A busy edge may have made the leg reconnect before it connected: what counts is none after.
  const Json::ArrayIndex connectedCreates = vornRequests("POST").size();
  edge(Json::Value(Json::objectValue), kPad);  // ignored: no command
  // The edge itself produces the flood from this one command, and its "flooded" event in the
  // journal tells the test that it has finished.
  Json::Value flood(Json::objectValue);
  flood["cmd"] = "flood";
  flood["count"] = 100000;
  flood["text"] = "{not json";
  edge(flood);
  ASSERT_TRUE(waitUntil(
      [] {
        for (const auto& e : emulator_->journal("kind=vornEdge&padCode=EMU0004"))
          if (e["event"] == "flooded") return true;
        return false;
      },
      std::chrono::seconds(120)));
  // Frames of other kinds and types the leg cannot use: dropped, nothing breaks.
  for (const char* text : {R"({"kind":"trackState","dir":"recv","track":"big","active":"yes"})",
                           R"({"kind":"user","from":"EMU0004","payload":{"key":"refreshUiType","data":"{\"width\":\"x\"}"}})",
                           R"({"kind":"broadcast","from":"EMU0004","payload":{"key":"callBack","data":"{\"type\":\"startVideoInjection\",\"data\":\"{\\\"code\\\":\\\"abc\\\"}\"}"}})",
                           R"([1,2,3])", R"({"kind":7})"}) {
    // Each text is valid JSON with something unusable in it: a string for a flag, a width or code
    // that is no number, an array for the frame, a number for the kind.
    Json::Value send(Json::objectValue);
    send["cmd"] = "send";
    send["text"] = text;
    edge(send);
  }
  // Counted after the bad frames were handed over, so thirty more pictures show that the video
  // goes on and give the leg time to work through them.
  const int frames = sink_.frames;
  ASSERT_TRUE(waitUntil([&] { return sink_.frames > frames + 30; }));
  EXPECT_TRUE(leg_->dataChannelOpen());
  // A reconnect would create another session with a new POST, so an unchanged count shows that the
  // leg kept the one it had, which an open channel alone would not prove.
  EXPECT_EQ(vornRequests("POST").size(), connectedCreates) << "no reconnect once connected";
}

}  // namespace
}  // namespace corvane::test
