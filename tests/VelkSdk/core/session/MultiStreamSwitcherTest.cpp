/*
 * Tests MultiStreamSwitcher, which moves a set of video streams, each known by its SSRC, to the
 * instances a caller wants. FakeHost stands in for the session: it records requests, completions
 * and events, and runs time-outs on a virtual clock. The tests call SwitchStreamingInstances, then
 * pass an answer carrying the request's seq or advance the clock, and check that each call
 * completes once. The later tests add PhoneStreams, a model of what the phone really shows, and
 * compare it with what the SsrcInstanceMapper believes, since the two drift apart when answers are
 * lost.
 */
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "core/session/multi_stream_switcher.h"
#include "support/JsonText.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

// The session side of switching, with a virtual clock for the time-outs.
class FakeHost : public ISwitchHost {
 public:
  bool IsConnectedAndReady(const char*) override { return connected; }
  bool IsMultiStream() const override { return true; }
  bool SendSwitchRequest(const std::string& message) override {
    sent.push_back(test::ParseJson(message));
    return send_ok;
  }
  // A stream marked invalid counts as dark until UpdateInstanceIdBySsrc names its instance, which
  // makes it valid again.
  void MarkSsrcInvalid(uint32_t ssrc) override { valid[ssrc] = false; }
  void UpdateInstanceIdBySsrc(uint32_t ssrc, const std::string& id) override {
    valid[ssrc] = true;
    shown[ssrc] = id;
  }
  void SetSsrcInstanceMapping(const std::string& id, uint32_t ssrc) override { stats_map[ssrc] = id; }
  void ReportSwitchEvent(const std::string& code, const std::string& result, const std::string& detail, double,
                         int) override {
    // Joined into one string so that a test can compare a whole event, such as
    // "msr_switch:success:" followed by the counts.
    events.push_back(code + ":" + result + ":" + detail);
  }
  void SwitchCompleted(const std::string& data) override { completions.push_back(test::ParseJson(data)); }
  void RegisterSwitchFrameWatch(uint32_t, const std::vector<std::pair<std::string, uint32_t>>& opens) override {
    watched += opens.size();
  }
  std::shared_ptr<CancellableTaskHandle> PostDelayed(std::function<void()> task, int delayMs) override {
    auto handle = std::make_shared<CancellableTaskHandle>();
    // Nothing runs here: the task waits in the list until Advance reaches its due time. The
    // returned handle shares its cancelled flag with the entry.
    timers.push_back({now + delayMs, handle, std::move(task)});
    return handle;
  }
  int64_t NowMs() override { return now; }

  // Moves the clock and runs what has become due, in the order of posting and not of due time.
  void Advance(int64_t ms) {
    now += ms;
    // The size is read again on each pass, so a timer posted by a running task is also looked at.
    for (size_t i = 0; i < timers.size(); ++i) {
      // A timer due exactly now does run: posted at 1000 with a delay d, it fires on Advance(d).
      // The tests rely on this when they advance by just the response time-out.
      if (timers[i].due > now || timers[i].done) continue;
      // Entries stay in the list, so the mark is what keeps a task from running twice. A cancelled
      // timer is used up in the same way.
      timers[i].done = true;
      if (!timers[i].handle->cancelled.load()) timers[i].task();
    }
  }

  struct Timer {
    int64_t due;
    std::shared_ptr<CancellableTaskHandle> handle;
    std::function<void()> task;
    bool done = false;
  };
  bool connected = true;
  bool send_ok = true;
  int64_t now = 1000;
  std::vector<Json::Value> sent;
  std::vector<Json::Value> completions;
  std::vector<std::string> events;
  std::map<uint32_t, bool> valid;
  std::map<uint32_t, std::string> shown;
  std::map<uint32_t, std::string> stats_map;
  std::vector<Timer> timers;
  size_t watched = 0;
};

class VelkMultiStreamSwitcherTest : public ::testing::Test {
 protected:
  // Fills the mapper and the host alike, so that both agree on the starting picture before the
  // first switch.
  void Map(std::map<uint32_t, std::string> mapping) {
    for (const auto& [ssrc, id] : mapping) {
      mapper_.UpdateMapping(ssrc, id);
      host_.valid[ssrc] = true;
      host_.shown[ssrc] = id;
    }
  }
  // Builds the phone's reply from (ssrc, status, extra). The extra text is the reason for a
  // "close" and the instance for other statuses; when empty, the key is left out.
  static Json::Value Answer(std::vector<std::tuple<uint32_t, std::string, std::string>> entries) {
    Json::Value data(Json::arrayValue);
    for (const auto& [ssrc, status, extra] : entries) {
      Json::Value item(Json::objectValue);
      item["ssrc"] = ssrc;
      item["status"] = status;
      if (!extra.empty()) item[status == "close" ? "message" : "user"] = extra;
      data.append(item);
    }
    return data;
  }
  // Accepts lists of plain ids as well as lists of objects that carry an instance_id, since
  // completions are read through it for several fields.
  static std::vector<std::string> Strings(const Json::Value& array) {
    std::vector<std::string> out;
    for (const auto& v : array) out.push_back(v.isString() ? v.asString() : v["instance_id"].asString());
    return out;
  }
  using V = std::vector<std::string>;

  FakeHost host_;
  std::mutex mutex_;
  SsrcInstanceMapper mapper_;
  // Declared last because it is built from the members above: they exist before it and outlive it.
  MultiStreamSwitcher switcher_{host_, mutex_, mapper_, "[t|SessionCore]"};
};

TEST_F(VelkMultiStreamSwitcherTest, NothingSentCompletesAtOnceWithSeqZero) {
  struct Case {
    bool connected;
    std::map<uint32_t, std::string> mapping;
    V wanted;
  };
  // Three ways to have nothing to send: no connection, the wanted instances already on screen, and
  // no stream to put one on. All three complete inside the call with status "fail", even the
  // second, where the picture is already as wanted.
  for (const Case& c : {Case{false, {{1, "a"}}, {"b"}}, Case{true, {{1, "a"}, {2, "b"}}, {"a", "b"}},
                        Case{true, {}, {"a"}}}) {
    FakeHost host;
    host.connected = c.connected;
    std::mutex mutex;
    SsrcInstanceMapper mapper;
    for (const auto& [ssrc, id] : c.mapping) mapper.UpdateMapping(ssrc, id);
    MultiStreamSwitcher switcher(host, mutex, mapper, "t");
    switcher.SwitchStreamingInstances(c.wanted);
    ASSERT_EQ(host.completions.size(), 1u);
    EXPECT_EQ(host.completions[0]["seq"], 0);
    EXPECT_EQ(host.completions[0]["status"], "fail");
    EXPECT_TRUE(host.sent.empty());
  }
}

TEST_F(VelkMultiStreamSwitcherTest, ConfirmedOpenAndRefusedOpen) {
  Map({{1, "a"}, {2, "b"}});
  // Stream 2 already shows b and is left alone; a is no longer wanted, so its stream 1 is reused
  // for c. Hence the request has one entry.
  switcher_.SwitchStreamingInstances({"b", "c"});
  ASSERT_EQ(host_.sent.size(), 1u);
  EXPECT_EQ(host_.sent[0]["type"], "multi_streaming_request");
  EXPECT_EQ(host_.sent[0]["seq"], 1);
  ASSERT_EQ(host_.sent[0]["data"].size(), 1u);
  EXPECT_EQ(host_.sent[0]["data"][0]["user"], "c");
  EXPECT_EQ(host_.sent[0]["data"][0]["ssrc"], 1);
  // The stream goes dark as soon as the request is sent, so that the old picture is not taken for
  // the new instance.
  EXPECT_FALSE(host_.valid[1]);
  switcher_.OnReceiveMultiStreamingRequestResponse(Answer({{1, "open", "c"}}), 1);
  ASSERT_EQ(host_.completions.size(), 1u);
  const Json::Value& done = host_.completions[0];
  EXPECT_EQ(done["status"], "success");
  EXPECT_EQ(Strings(done["succeeded"]), V{"c"});
  EXPECT_EQ(Strings(done["requested"]), (V{"b", "c"}));
  EXPECT_EQ(Strings(done["actual"]), (V{"b", "c"}));
  EXPECT_TRUE(host_.valid[1]);
  EXPECT_EQ(host_.shown[1], "c");
  EXPECT_EQ(host_.events.back(), "msr_switch:success:req=1,fail=0,offline=0,other=0");

  switcher_.SwitchStreamingInstances({"b", "d"});
  // A "close" in reply to an open is a refusal. Stream 1 falls back to c, the instance confirmed
  // by the first switch.
  switcher_.OnReceiveMultiStreamingRequestResponse(Answer({{1, "close", "instance offline"}}), 2);
  const Json::Value& refused = host_.completions.back();
  // The completion still says "success" because the phone answered; the refusal shows in the
  // failed list and in the partial_fail event. The reason "instance offline" is counted under
  // offline, not other.
  EXPECT_EQ(refused["status"], "success");
  EXPECT_EQ(refused["failed"][0]["reason"], "instance offline");
  EXPECT_EQ(Strings(refused["fallback"]), V{"c"});
  EXPECT_EQ(Strings(refused["actual"]), (V{"b", "c"}));
  EXPECT_EQ(host_.events.back(), "msr_switch:partial_fail:req=1,fail=1,offline=1,other=0");
  EXPECT_TRUE(host_.valid[1]);
  EXPECT_EQ(host_.shown[1], "c");
}

TEST_F(VelkMultiStreamSwitcherTest, TimeoutRollsBackAndALateAnswerIsDropped) {
  Map({{1, "a"}, {2, "b"}});
  switcher_.SwitchStreamingInstances({"c", "d"});
  // Without an answer the batch ends at the time-out, and both streams get back the instances they
  // had.
  host_.Advance(MultiStreamSwitcher::kResponseTimeoutMs);
  ASSERT_EQ(host_.completions.size(), 1u);
  EXPECT_EQ(host_.completions[0]["status"], "timeout");
  EXPECT_TRUE(host_.valid[1] && host_.valid[2]);
  EXPECT_EQ(host_.shown[1], "a");
  // The batch with seq 1 is gone by now, so the late answer neither completes it again nor moves
  // the mapping to c and d.
  switcher_.OnReceiveMultiStreamingRequestResponse(Answer({{1, "open", ""}, {2, "open", ""}}), 1);
  EXPECT_EQ(host_.completions.size(), 1u);
  EXPECT_EQ(mapper_.GetInstanceIdBySsrc(1).value_or(""), "a");
}

TEST_F(VelkMultiStreamSwitcherTest, BadAnswersCompleteOnceAndRollBack) {
  struct Case {
    Json::Value data;
    std::string status;
  };
  // The SSRC is a string here, so the entry cannot be matched to a stream.
  Json::Value badTypes(Json::arrayValue);
  badTypes.append(Json::Value(Json::objectValue));
  badTypes[0]["ssrc"] = "1";
  badTypes[0]["status"] = "open";
  // Status words are compared with their case, so "OPEN" is not a confirmation.
  Json::Value unknown = Answer({{1, "OPEN", ""}});
  // An answer that is no array fails the batch. An array counts as an answer even when it is empty
  // or none of its entries can be used, so the status is "success" although nothing was opened.
  for (const Case& c : {Case{Json::Value("oops"), "fail"}, Case{badTypes, "success"}, Case{unknown, "success"},
                        Case{Json::Value(Json::arrayValue), "success"}}) {
    FakeHost host;
    std::mutex mutex;
    SsrcInstanceMapper mapper;
    mapper.UpdateMapping(1, "a");
    MultiStreamSwitcher switcher(host, mutex, mapper, "t");
    switcher.SwitchStreamingInstances({"z"});
    switcher.OnReceiveMultiStreamingRequestResponse(c.data, 1);
    // Passes the time-out as well, to show that it does not complete the settled batch a second
    // time.
    host.Advance(MultiStreamSwitcher::kResponseTimeoutMs);
    ASSERT_EQ(host.completions.size(), 1u) << StringUtil::ToJsonString(c.data);
    EXPECT_EQ(host.completions[0]["status"], c.status);
    // This host was never told of stream 1 beforehand, so it is valid only if the rollback
    // restored it.
    EXPECT_TRUE(host.valid[1]);
    EXPECT_EQ(mapper.GetInstanceIdBySsrc(1).value_or(""), "a");
    EXPECT_FALSE(mapper.HasPendingSwitch(1));
  }
}

TEST_F(VelkMultiStreamSwitcherTest, AnOlderAnswerDoesNotCommitANewerSwitch) {
  Map({{1, "a"}});
  switcher_.SwitchStreamingInstances({"b"});
  switcher_.SwitchStreamingInstances({"c"});
  // This confirms the switch to b, but stream 1 is meanwhile waiting for c. Committing it would
  // show a picture under the wrong id, so the stream stays dark and pending.
  switcher_.OnReceiveMultiStreamingRequestResponse(Answer({{1, "open", ""}}), 1);
  EXPECT_FALSE(host_.valid[1]);
  EXPECT_TRUE(mapper_.HasPendingSwitch(1));
  switcher_.OnReceiveMultiStreamingRequestResponse(Answer({{1, "open", ""}}), 2);
  EXPECT_EQ(host_.completions.size(), 2u);
  // The answer named no instance, so c comes from the pending switch itself.
  EXPECT_EQ(host_.shown[1], "c");
  EXPECT_TRUE(host_.valid[1]);
}

TEST_F(VelkMultiStreamSwitcherTest, SessionEndFailsEveryOpenBatch) {
  Map({{1, "a"}, {2, "b"}});
  switcher_.SwitchStreamingInstances({"c", "b"});
  switcher_.SwitchStreamingInstances({"a", "d"});
  // Each open batch gets its completion here, since no answer can come after the session has
  // ended.
  switcher_.SettleInflightBatchesOnExit("closed");
  ASSERT_EQ(host_.completions.size(), 2u);
  for (const auto& c : host_.completions) EXPECT_EQ(c["status"], "fail");
  switcher_.CancelTimeouts();
  // The clock passes both time-outs, and neither batch completes again.
  host_.Advance(MultiStreamSwitcher::kResponseTimeoutMs);
  EXPECT_EQ(host_.completions.size(), 2u);
}

// The phone's side of switching: what each SSRC shows after the requests it
// applied, whether or not their answers reach the session.
class PhoneStreams {
 public:
  explicit PhoneStreams(std::map<uint32_t, std::string> shown) {
    for (const auto& [ssrc, id] : shown) streams_[ssrc] = {id, true};
  }
  // Applies a request; a refused one opens nothing. The answer the phone gives.
  Json::Value Apply(const Json::Value& request, bool refuse = false) {
    Json::Value data(Json::arrayValue);
    for (const auto& item : request["data"]) {
      const uint32_t ssrc = item["ssrc"].asUInt();
      const std::string status = item["status"].asString();
      Json::Value entry(Json::objectValue);
      entry["ssrc"] = ssrc;
      // A refusal touches opens alone: the stream keeps what it showed, while a close in the same
      // request is still carried out.
      if (refuse && status == "open") {
        entry["status"] = "close";
        entry["message"] = "instance offline";
      } else {
        // The change takes effect here, before it is known whether the answer will arrive; that
        // gap is what the tests below are about.
        streams_[ssrc] = {item["user"].asString(), status == "open"};
        entry["status"] = status;
        entry["user"] = item["user"];
      }
      data.append(entry);
    }
    return data;
  }
  // Each SSRC as "ssrc->id", or "ssrc closed".
  std::string Describe() const {
    // The map is ordered by SSRC, so the text has a stable order, for example "1->b 2 closed 3->c
    // " with its trailing space.
    std::string text;
    for (const auto& [ssrc, stream] : streams_)
      text += std::to_string(ssrc) + (stream.open ? "->" + stream.id : std::string(" closed")) + " ";
    return text;
  }
  // A set, so two streams showing the same instance count once and a missing instance cannot hide
  // behind a duplicate.
  std::set<std::string> Showing() const {
    std::set<std::string> ids;
    for (const auto& [ssrc, stream] : streams_)
      if (stream.open) ids.insert(stream.id);
    return ids;
  }

 private:
  struct Stream {
    std::string id;
    bool open = true;
  };
  std::map<uint32_t, Stream> streams_;
};

// What the session believes each SSRC shows, as PhoneStreams describes it.
std::string Believed(const SsrcInstanceMapper& mapper, const std::vector<uint32_t>& ssrcs) {
  // Pass the SSRCs in ascending order, or the text will not match that of PhoneStreams. The closed
  // state is asked first, as a closed stream may still have an instance on record.
  std::string text;
  for (uint32_t ssrc : ssrcs)
    text += std::to_string(ssrc) +
            (mapper.IsClosed(ssrc) ? std::string(" closed") : "->" + mapper.GetInstanceIdBySsrc(ssrc).value_or("?")) +
            " ";
  return text;
}

// A switch the phone applied but never answered leaves the session not knowing
// what its streams show: the next switch asks for each of them again, even for
// the instances the session had before.
TEST_F(VelkMultiStreamSwitcherTest, AnUnansweredSwitchIsAskedForAgainByTheNextOne) {
  Map({{1, "a"}, {2, "b"}});
  PhoneStreams phone({{1, "a"}, {2, "b"}});
  switcher_.SwitchStreamingInstances({"c", "d"});
  // The phone now shows c and d, and its answer is thrown away.
  phone.Apply(host_.sent.back());
  host_.Advance(MultiStreamSwitcher::kResponseTimeoutMs);
  ASSERT_EQ(host_.completions.back()["status"], "timeout");
  EXPECT_EQ(host_.shown[1], "a") << "the time-out rolls the stream back";
  // By the rolled back mapping a and b are already there, and a plain comparison would find
  // nothing to do. Both entries must be sent all the same, because the phone still shows c and d.
  switcher_.SwitchStreamingInstances({"a", "b"});
  ASSERT_EQ(host_.sent.size(), 2u) << "the switch back to a and b was not sent: " << host_.completions.back();
  const Json::Value& again = host_.sent.back();
  EXPECT_EQ(again["data"].size(), 2u) << "the switch back asked only for " << again["data"];
  switcher_.OnReceiveMultiStreamingRequestResponse(phone.Apply(again), again["seq"].asUInt());
  EXPECT_EQ(phone.Describe(), Believed(mapper_, {1, 2}));
  EXPECT_EQ(phone.Showing(), (std::set<std::string>{"a", "b"}));
}

// A closed stream whose reopening went unanswered is closed as far as the
// session knows, and stays dark: it does not count as showing its old instance
// a second time, which would leave a later switch one stream short.
TEST_F(VelkMultiStreamSwitcherTest, AnUnansweredReopeningLeavesTheStreamClosed) {
  Map({{1, "a"}, {2, "b"}, {3, "c"}});
  PhoneStreams phone({{1, "a"}, {2, "b"}, {3, "c"}});
  // One complete round trip. It must be used with a switch that sends something, as it answers the
  // latest request on record.
  const auto answered = [&](const std::vector<std::string>& wanted) {
    switcher_.SwitchStreamingInstances(wanted);
    switcher_.OnReceiveMultiStreamingRequestResponse(phone.Apply(host_.sent.back()), host_.sent.back()["seq"].asUInt());
  };
  answered({"a", "c"});       // closes 2 (b)
  answered({"b", "c"});       // b on 1, 2 closed again
  ASSERT_EQ(Believed(mapper_, {1, 2, 3}), "1->b 2 closed 3->c ");
  switcher_.SwitchStreamingInstances({"b", "c", "d"});  // reopens 2 with d
  // The phone opens d on stream 2 and the session never hears of it.
  phone.Apply(host_.sent.back());
  host_.Advance(MultiStreamSwitcher::kResponseTimeoutMs);
  EXPECT_FALSE(host_.valid[2]) << "the closed stream shows pictures again after the time-out";
  EXPECT_FALSE(mapper_.IsStreamingInstance("d"));
  // Streams 1 and 3 already show b and c, so a has to go to stream 2. Had the time-out brought
  // back the old b on stream 2, a stream would be missing here.
  answered({"a", "b", "c"});
  EXPECT_EQ(phone.Showing(), (std::set<std::string>{"a", "b", "c"})) << "the phone shows " << phone.Describe();
  EXPECT_EQ(phone.Describe(), Believed(mapper_, {1, 2, 3}));
}

// Random switches answered in random ways, overlapping: each call completes
// once and, when all is settled, every SSRC shows a picture unless closed.
TEST_F(VelkMultiStreamSwitcherTest, ThousandRandomSwitchesCompleteOnceAndLeaveNoBlankStream) {
  const std::vector<std::string> instances = {"i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8"};
  Map({{11, "i1"}, {12, "i2"}, {13, "i3"}, {14, "i4"}});
  // A constant seed, so a failing run can be repeated.
  std::mt19937 random(29);
  // The last entry is the number of modes and bounds the random choice; new modes go before it.
  enum Mode { kOk, kRefuse, kNone, kLate, kNonArray, kBadTypes, kModes };
  struct Pending {
    Json::Value request;
    Mode mode;
    int64_t due;
  };
  std::vector<Pending> pending;
  const size_t calls = 1000;
  auto answer = [&](const Pending& p) {
    const uint32_t seq = p.request["seq"].asUInt();
    Json::Value data(Json::arrayValue);
    for (const auto& item : p.request["data"]) {
      Json::Value entry(Json::objectValue);
      // Only the first entry is spoiled, so such an answer mixes one unusable entry with usable
      // ones.
      entry["ssrc"] = p.mode == kBadTypes && data.empty() ? Json::Value("x") : item["ssrc"];
      entry["status"] = p.mode == kRefuse && item["status"] == "open" ? "close" : item["status"].asString();
      if (p.mode == kRefuse) entry["message"] = "instance offline";
      data.append(entry);
    }
    // An empty object takes the place of the array in the non-array mode.
    switcher_.OnReceiveMultiStreamingRequestResponse(p.mode == kNonArray ? Json::Value(Json::objectValue) : data, seq);
  };
  for (size_t call = 0; call < calls; ++call) {
    std::vector<std::string> wanted = instances;
    std::shuffle(wanted.begin(), wanted.end(), random);
    // Between 0 and 5 of the 8 instances for 4 streams, so some calls want more than fits and some
    // want nothing.
    wanted.resize(random() % 6);
    const size_t sentBefore = host_.sent.size();
    switcher_.SwitchStreamingInstances(wanted);
    // A call that sent nothing has completed already with seq 0 and must not get an answer.
    if (host_.sent.size() > sentBefore) {
      const Mode mode = static_cast<Mode>(random() % kModes);
      // Late answers take 10000 to 12999 ms, others up to 399 ms. The clock moves at most 49 ms
      // per call, so several batches are usually open together.
      const int64_t delay = mode == kLate ? 10000 + random() % 3000 : random() % 400;
      if (mode != kNone) pending.push_back({host_.sent.back(), mode, host_.now + delay});
    }
    host_.Advance(random() % 50);
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->due <= host_.now) {
        answer(*it);
        // erase returns the next element, so the iterator is advanced in the other branch alone.
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Runs out the remaining time-outs first; the answers still waiting then arrive too late and
  // must change nothing.
  host_.Advance(20000);
  for (const auto& p : pending) answer(p);
  // Guards the test itself: if most calls sent nothing, the checks below would prove little.
  EXPECT_GT(host_.sent.size(), calls / 2);
  EXPECT_EQ(host_.completions.size(), calls);
  // Calls that sent nothing share seq 0, so they are left out of the count per seq and covered by
  // the total above.
  std::map<uint32_t, int> completionsPerSeq;
  for (const auto& c : host_.completions)
    if (c["seq"].asUInt() != 0) ++completionsPerSeq[c["seq"].asUInt()];
  for (const auto& [seq, count] : completionsPerSeq) EXPECT_EQ(count, 1) << seq;
  EXPECT_EQ(switcher_.InflightCount(), 0u);
  for (uint32_t ssrc : {11u, 12u, 13u, 14u}) {
    EXPECT_FALSE(mapper_.HasPendingSwitch(ssrc)) << ssrc;
    // A stream is taken as closed when its instance is no longer streaming; only then may it be
    // without a picture.
    const bool closed = !mapper_.IsStreamingInstance(mapper_.GetInstanceIdBySsrc(ssrc).value_or(""));
    EXPECT_TRUE(host_.valid[ssrc] || closed) << ssrc;
  }
}

// Random switches the phone applies as they come and answers in random ways
// (or never, or too late): once all is settled, one answered switch makes the
// phone show every wanted instance, and the session knows what each stream shows.
TEST_F(VelkMultiStreamSwitcherTest, AfterRandomUnansweredSwitchesOneAnsweredSwitchShowsEveryWantedInstance) {
  const std::vector<std::string> instances = {"i1", "i2", "i3", "i4", "i5", "i6"};
  const std::vector<uint32_t> ssrcs = {11, 12, 13, 14};
  enum Mode { kOk, kRefuse, kNone, kLate, kNonArray, kBadTypes, kModes };
  // Each seed starts with a new host, mapper, switcher and phone, so a failure can be traced to
  // the seed in its message.
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    FakeHost host;
    std::mutex mutex;
    SsrcInstanceMapper mapper;
    MultiStreamSwitcher switcher(host, mutex, mapper, "t");
    const std::map<uint32_t, std::string> start = {{11, "i1"}, {12, "i2"}, {13, "i3"}, {14, "i4"}};
    for (const auto& [ssrc, id] : start) mapper.UpdateMapping(ssrc, id);
    PhoneStreams phone(start);
    std::mt19937 random(seed);
    struct Answer {
      Json::Value data;
      uint32_t seq;
      int64_t due;
    };
    std::vector<Answer> answers;
    for (int call = 0; call < 300; ++call) {
      std::vector<std::string> wanted = instances;
      std::shuffle(wanted.begin(), wanted.end(), random);
      // At most 4 instances, so each wanted one has a stream.
      wanted.resize(random() % 5);
      const size_t sentBefore = host.sent.size();
      switcher.SwitchStreamingInstances(wanted);
      if (host.sent.size() > sentBefore) {
        const Mode mode = static_cast<Mode>(random() % kModes);
        // The phone applies the request at once, whatever becomes of the answer. With a lost, late
        // or malformed one the session rolls back while the phone has already moved on.
        Json::Value data = phone.Apply(host.sent.back(), mode == kRefuse);
        if (mode == kNonArray) data = Json::Value(Json::objectValue);
        // Here each SSRC turns from a number into text, 11 into "11", so no entry of the answer
        // can be used.
        if (mode == kBadTypes)
          for (auto& entry : data) entry["ssrc"] = std::to_string(entry["ssrc"].asUInt());
        const int64_t delay = mode == kLate ? 11000 : static_cast<int64_t>(random() % 400);
        if (mode != kNone) answers.push_back({data, host.sent.back()["seq"].asUInt(), host.now + delay});
      }
      host.Advance(random() % 50);
      for (auto it = answers.begin(); it != answers.end();) {
        if (it->due > host.now) {
          ++it;
          continue;
        }
        switcher.OnReceiveMultiStreamingRequestResponse(it->data, it->seq);
        it = answers.erase(it);
      }
    }
    host.Advance(20000);
    // These come after their batches have timed out, so they may not move the mapping.
    for (const auto& a : answers) switcher.OnReceiveMultiStreamingRequestResponse(a.data, a.seq);
    ASSERT_EQ(switcher.InflightCount(), 0u);
    // Both views are kept from before the last switch, as the failure messages need them to
    // explain what went wrong.
    const std::string before = phone.Describe();
    const std::string believed = Believed(mapper, ssrcs);
    // Four instances for four streams: each stream must end up open with its own instance, so one
    // wrong belief about a stream leaves an instance missing.
    switcher.SwitchStreamingInstances({"i1", "i2", "i3", "i4"});
    if (host.completions.back()["seq"] == 0)
      ADD_FAILURE() << "seed " << seed << ": nothing sent with the phone showing " << before << "and the session believing " << believed;
    else
      switcher.OnReceiveMultiStreamingRequestResponse(phone.Apply(host.sent.back()), host.sent.back()["seq"].asUInt());
    EXPECT_EQ(phone.Showing(), (std::set<std::string>{"i1", "i2", "i3", "i4"}))
        << "seed " << seed << ": the phone shows " << phone.Describe() << "after the switch "
        << host.sent.back()["data"] << " with the phone showing " << before << "and the session believing " << believed;
    // After an answered switch the session and the phone must agree on each stream, not merely on
    // the set of instances.
    EXPECT_EQ(phone.Describe(), Believed(mapper, ssrcs)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace velksdk
