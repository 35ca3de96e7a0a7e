/*
 * Gives the tests ready-made inputs for the weak-network engine, a host that records its output,
 * and a clock they move by hand. Evidence and LocalStats are built with matching starting counters
 * and moved on together by advance, then go to the runtime as objects or through toJson and server
 * as messages. Recorder::host supplies the callbacks whose effects a test reads back.
 * FakeScheduler serves as both clock and scheduler, so a task sees the time at which it was due.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "weaknet/Evidence.h"
#include "weaknet/LocalStats.h"
#include "weaknet/Policy.h"
#include "weaknet/Runtime.h"
#include "weaknet/Sample.h"
#include "weaknet/Scheduler.h"

namespace corvane::weaknet {

// Reaches the counters the engine keeps private, to drive the id-exhaustion fault.
struct PolicyTestAccess {
  static void setIdCounter(Policy& p, uint64_t value) { p.idCounter_ = value; }
};
struct RuntimeTestAccess {
  // The pointer is borrowed: the runtime keeps ownership, so it must not be kept beyond the
  // runtime's policy.
  static Policy* policy(Runtime& r) { return r.policy_.get(); }
};

}  // namespace corvane::weaknet

namespace weaktest {

using namespace corvane::weaknet;

// Writes one line without spaces and with object keys sorted, so equal values give equal text and
// can be compared as strings.
inline std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

// Errors are not passed on, so callers must hand in valid JSON.
inline Json::Value parse(const std::string& text) {
  Json::CharReaderBuilder b;
  Json::Value v;
  std::string errors;
  std::istringstream in(text);
  Json::parseFromStream(b, in, &v, &errors);
  return v;
}

// A valid object-form evidence sample.
inline Json::Value evidenceJson(uint64_t sequence = 1) {
  // Only the sequence varies; the counters are fixed. Two samples with different sequences
  // therefore show no traffic between them, which is what advance is for.
  return parse(R"({"source_id":"phone-1","track":"big","sequence":)" + std::to_string(sequence) +
               R"(,"source_packets":100,"source_bytes":100000,"source_frames":30,
      "forwarded_packets":100,"forwarded_bytes":100000,"loss_reports":0,"local_drops":0,
      "rtt_ms":50,"copies":1,"weak_available":true,"source_age_ms":100,"source_loss_bp":0,
      "loss_bp":0,"profile":{"version":1,"video_bitrate_bps":2000000,"audio_bitrate_bps":64000,
      "fps":30}})");
}

// The same sample in compact array form.
inline Json::Value compactEvidenceJson(unsigned flags = 1) {
  // Values are told apart by position alone, so flags must stay the fourth element.
  return parse(R"([1,"phone-1","big",)" + std::to_string(flags) +
               R"(,100,100000,30,100,100,100000,0,0,0,null,0,50,1,[1,2000000,64000,30]])");
}

// The parse result is dereferenced unchecked, so evidenceJson must remain a form that
// Evidence::parse accepts.
inline Evidence evidence(uint64_t sequence = 1) { return *Evidence::parse(evidenceJson(sequence)); }

// Sets each optional counter that advance dereferences. totalFreezesDuration stays unset and is
// left out by toJson.
inline LocalStats local(const std::string& track = "big") {
  LocalStats s;
  s.track = track;
  s.mid = "1";
  s.ssrc = "1234";
  s.bytesReceived = 100000;
  s.packetsReceived = 100;
  s.framesReceived = 30;
  s.framesDecoded = 30;
  s.renderedFrames = 30;
  s.totalDecodeTime = 0.1;
  s.renderFreezeSeconds = 0;
  return s;
}

// A healthy second of stream on both sides.
inline void advance(LocalStats& l, Evidence& e, uint64_t frames = 30) {
  *l.bytesReceived += 100000;
  *l.packetsReceived += 100;
  *l.framesReceived += frames;
  *l.framesDecoded += frames;
  *l.renderedFrames += frames;
  *l.totalDecodeTime += 0.1;
  // Source and forwarded counters grow by the same amounts, so no loss appears between them. From
  // evidence(0), one call gives sequence 1, 200 packets, 200000 bytes and 60 frames. With frames
  // at 0 the bytes still flow while the picture stands still.
  e.sequence += 1;
  e.source_packets += 100;
  e.source_bytes += 100000;
  e.source_frames += frames;
  e.forwarded_packets += 100;
  e.forwarded_bytes += 100000;
}

// Flags are given by field name and the rest keep their defaults. An unknown name is ignored
// without an error, so a misspelt flag leaves its field unset.
inline Sample sample(uint64_t generation, uint64_t sequence, uint64_t at,
                     const std::vector<std::string>& flags, uint64_t rtt = 0) {
  Sample s;
  s.generation = generation;
  s.sequence = sequence;
  s.at = at;
  s.rttMs = rtt;
  for (const std::string& f : flags) {
    if (f == "eligible") s.eligible = true;
    else if (f == "playbackBad") s.playbackBad = true;
    else if (f == "networkBad") s.networkBad = true;
    else if (f == "decoderLimited") s.decoderLimited = true;
    else if (f == "networkStalled") s.networkStalled = true;
    else if (f == "healthy") s.healthy = true;
    else if (f == "playbackOk") s.playbackOk = true;
  }
  return s;
}

// Records everything the runtime does to its leg, in order.
struct Recorder {
  std::vector<Json::Value> sent;
  std::vector<Json::Value> reports;
  std::vector<std::string> calls;
  bool sendResult = true;
  std::function<void()> onCall;  // runs in every leg callback, e.g. to throw

  // The callbacks hold a pointer to this Recorder, so it must stay in place and outlive whatever
  // uses the host.
  RuntimeHost host() {
    RuntimeHost h;
    h.send = [this](const Json::Value& v) {
      // A message is kept even when sendResult is false, so sent lists attempts and not
      // deliveries.
      sent.push_back(v);
      return sendResult;
    };
    h.beginSwitch = [this](const std::string& t, uint64_t id, uint64_t deadline) {
      // The text is stored before onCall runs, so a call that throws is still on record, for
      // example as "begin big 4 23000".
      calls.push_back("begin " + t + " " + std::to_string(id) + " " + std::to_string(deadline));
      if (onCall) onCall();
    };
    h.commitSwitch = [this](const std::string& t, uint64_t id) {
      calls.push_back("commit " + t + " " + std::to_string(id));
      if (onCall) onCall();
    };
    h.applyTier = [this](const std::string& t, uint64_t id) {
      calls.push_back("apply " + t + " " + std::to_string(id));
      if (onCall) onCall();
    };
    // Like send, report does not run onCall; a throwing onCall reaches only the three tier
    // callbacks.
    h.report = [this](const Json::Value& v) { reports.push_back(v); };
    return h;
  }

  std::vector<std::string> ops(bool withHealth = true) const {
    std::vector<std::string> out;
    for (const auto& m : sent) {
      const std::string op = m["op"].asString();
      if (withHealth || op != "health") out.push_back(op);
    }
    return out;
  }
  // Empties the records only; sendResult and onCall keep their settings.
  void clear() {
    sent.clear();
    reports.clear();
    calls.clear();
  }
};

// A server message for the runtime's current period.
inline Json::Value server(const std::string& op, const std::string& nonce, uint64_t generation,
                          Json::Value fields = Json::Value(Json::objectValue)) {
  // The envelope is written over a copy of fields, so it wins over members of the same name.
  // fields must be an object or null, as members are added to it.
  Json::Value m = fields;
  m["type"] = "__rtc_weak_v1";
  m["op"] = op;
  m["nonce"] = nonce;
  m["generation"] = Json::UInt64(generation);
  return m;
}

// Virtual time: tasks and timers run only when the test advances the clock.
class FakeScheduler final : public Scheduler, public Clock {
 public:
  uint64_t steadyMs() const override { return now_; }
  // Nothing runs inside post; the task waits for the next advance, or runPending, at the current
  // time. Timer -1 marks it as having no id, so it cannot be removed.
  bool post(Task task) override {
    queue_.emplace(std::make_pair(now_, seq_++), Entry{std::move(task), -1, 0});
    return true;
  }
  // Ids start at 1. The delay is cast to unsigned and must not be negative; a period of 0 makes
  // the task run once.
  int addTask(int firstDelayMs, Task task, int periodMs) override {
    const int id = ++lastId_;
    live_[id] = true;
    queue_.emplace(std::make_pair(now_ + uint64_t(firstDelayMs), seq_++),
                   Entry{std::move(task), id, periodMs});
    return id;
  }
  // Only the live mark goes. The queued entry stays and is dropped when it falls due, so a task
  // may also remove its own timer while it runs.
  void removeTask(int id) override { live_.erase(id); }

  // Runs everything due up to and including `to`, in time order.
  void advanceTo(uint64_t to) {
    while (!queue_.empty() && queue_.begin()->first.first <= to) {
      // The entry leaves the queue before its task runs, because the task may add entries, and
      // those due by `to` run in this same call.
      auto node = queue_.extract(queue_.begin());
      // The clock stands at the due time during the task, so delays added by the task count from
      // there and not from `to`.
      now_ = node.key().first;
      Entry e = std::move(node.mapped());
      if (e.timer >= 0 && !live_.count(e.timer)) continue;
      e.task();
      // Checked again because the task may have removed its timer. The next run counts from this
      // one: first delay 500 and period 1000 give 500, 1500, 2500.
      if (e.timer >= 0 && e.period > 0 && live_.count(e.timer)) {
        queue_.emplace(std::make_pair(now_ + uint64_t(e.period), seq_++), std::move(e));
      } else if (e.timer >= 0) {
        live_.erase(e.timer);
      }
    }
    // The clock reaches `to` even when nothing was due. `to` must not lie before the current time,
    // or the clock would run backwards.
    now_ = to;
  }
  void advanceBy(uint64_t ms) { advanceTo(now_ + ms); }
  void runPending() { advanceTo(now_); }
  bool timerLive(int id) const { return live_.count(id) != 0; }

 private:
  struct Entry {
    Task task;
    int timer;
    int period;
  };
  uint64_t now_ = 0;
  uint64_t seq_ = 0;
  int lastId_ = 0;
  // Keyed by due time and then by a running number, so tasks due at the same moment run in the
  // order they were queued.
  std::multimap<std::pair<uint64_t, uint64_t>, Entry> queue_;
  // Presence of the key is what counts; the bool is not read.
  std::map<int, bool> live_;
};

}  // namespace weaktest

namespace weaktest {

inline Json::Value toJson(const Evidence& e) {
  Json::Value v(Json::objectValue);
  v["source_id"] = e.source_id.empty() ? Json::Value() : Json::Value(e.source_id);
  v["track"] = e.track;
  v["sequence"] = Json::UInt64(e.sequence);
  v["source_packets"] = Json::UInt64(e.source_packets);
  v["source_bytes"] = Json::UInt64(e.source_bytes);
  v["source_frames"] = Json::UInt64(e.source_frames);
  v["forwarded_packets"] = Json::UInt64(e.forwarded_packets);
  v["forwarded_bytes"] = Json::UInt64(e.forwarded_bytes);
  v["loss_reports"] = Json::UInt64(e.loss_reports);
  v["local_drops"] = Json::UInt64(e.local_drops);
  v["rtt_ms"] = Json::UInt64(e.rtt_ms);
  v["copies"] = Json::UInt64(e.copies);
  v["weak_available"] = e.weak_available;
  v["rapid_evidence"] = e.rapid_evidence;
  v["compact_evidence"] = e.compact_evidence;
  v["recovery_check"] = e.recovery_check;
  // An absent value is written as null, which keeps it distinct from a measured 0.
  auto opt = [](const std::optional<uint64_t>& o) {
    return o ? Json::Value(Json::UInt64(*o)) : Json::Value();
  };
  v["source_age_ms"] = opt(e.source_age_ms);
  v["source_loss_bp"] = opt(e.source_loss_bp);
  v["loss_bp"] = opt(e.loss_bp);
  // Unlike the three values above, an absent loss age leaves the member out altogether.
  if (e.loss_age_ms) v["loss_age_ms"] = Json::UInt64(*e.loss_age_ms);
  if (e.profile) {
    v["profile"]["version"] = Json::UInt64(e.profile->version);
    v["profile"]["video_bitrate_bps"] = Json::UInt64(e.profile->video_bitrate_bps);
    v["profile"]["audio_bitrate_bps"] = Json::UInt64(e.profile->audio_bitrate_bps);
    v["profile"]["fps"] = Json::UInt64(e.profile->fps);
  } else {
    v["profile"] = Json::Value();
  }
  return v;
}

// Unset counters are left out, and localFromJson leaves missing ones unset, so a sample written to
// a trace reads back with the same gaps.
inline Json::Value toJson(const LocalStats& s) {
  Json::Value v(Json::objectValue);
  v["track"] = s.track;
  v["mid"] = s.mid;
  v["ssrc"] = s.ssrc;
  auto put = [&](const char* k, const auto& o) {
    if (o) v[k] = *o;
  };
  if (s.bytesReceived) v["bytesReceived"] = Json::UInt64(*s.bytesReceived);
  if (s.packetsReceived) v["packetsReceived"] = Json::UInt64(*s.packetsReceived);
  if (s.framesReceived) v["framesReceived"] = Json::UInt64(*s.framesReceived);
  if (s.framesDecoded) v["framesDecoded"] = Json::UInt64(*s.framesDecoded);
  if (s.renderedFrames) v["renderedFrames"] = Json::UInt64(*s.renderedFrames);
  put("totalFreezesDuration", s.totalFreezesDuration);
  put("totalDecodeTime", s.totalDecodeTime);
  put("renderFreezeSeconds", s.renderFreezeSeconds);
  return v;
}

inline LocalStats localFromJson(const Json::Value& v) {
  LocalStats s;
  s.track = v["track"].asString();
  s.mid = v["mid"].asString();
  s.ssrc = v["ssrc"].asString();
  auto u = [&](const char* k, std::optional<uint64_t>& o) {
    // Testing for the member keeps an unknown counter apart from 0, which asUInt64 would return
    // for a null value.
    if (v.isMember(k)) o = v[k].asUInt64();
  };
  auto d = [&](const char* k, std::optional<double>& o) {
    if (v.isMember(k)) o = v[k].asDouble();
  };
  u("bytesReceived", s.bytesReceived);
  u("packetsReceived", s.packetsReceived);
  u("framesReceived", s.framesReceived);
  u("framesDecoded", s.framesDecoded);
  u("renderedFrames", s.renderedFrames);
  d("totalFreezesDuration", s.totalFreezesDuration);
  d("totalDecodeTime", s.totalDecodeTime);
  d("renderFreezeSeconds", s.renderFreezeSeconds);
  return s;
}

}  // namespace weaktest
