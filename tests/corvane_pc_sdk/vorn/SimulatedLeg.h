#pragma once

#include <memory>
#include <string>
#include <vector>

#include "WeakTestSupport.h"
#include "weaknet/RuntimeDriver.h"

namespace weaktest {

// A leg around a RuntimeDriver in virtual time, with a scripted media server
// ("sfu") that answers every client message the way a cooperating server does:
// evidence every second, a probe result for every probe, trial_ready for a
// trial and fresh_ready for a transition. Every runtime input can be written
// to a trace (JSON lines) for replay.
class SimulatedLeg {
 public:
  FakeScheduler clock;
  Recorder rec;
  std::shared_ptr<RuntimeDriver> driver;
  std::string demand = "big";  // the tier the leg subscribes to
  std::string shown = "big";   // the tier whose frames the leg shows
  std::string forwarded = "big";
  bool badNetwork = false;
  std::string probeVerdict = "passed";
  std::vector<Json::Value> trace;

  SimulatedLeg() {
    RuntimeHost host = rec.host();
    auto send = host.send;
    host.send = [this, send](const Json::Value& m) {
      const bool ok = send(m);
      // The nonce and generation are first seen in a sent message, after the start line was
      // written, so they are filled in here. A replay needs both to accept the recorded server
      // messages.
      for (Json::Value& in : trace) {
        if (in["kind"] == "start" && !in["body"].isMember("nonce")) {
          in["body"]["nonce"] = m["nonce"];
          in["body"]["generation"] = m["generation"];
        }
      }
      // The sent line goes in before answer, which calls into the driver at once and appends the
      // reply to the trace.
      trace.push_back(line("sent", m));
      answer(m);
      return ok;
    };
    auto begin = host.beginSwitch;
    // Only demand moves here; shown waits for the commit. Until then the two differ and
    // deliverFrame leaves lastFrameAt_ alone.
    host.beginSwitch = [this, begin](const std::string& t, uint64_t id, uint64_t d) {
      begin(t, id, d);
      demand = t;
      badNetwork = false;  // the lighter track gets through
    };
    auto commit = host.commitSwitch;
    host.commitSwitch = [this, commit](const std::string& t, uint64_t id) {
      commit(t, id);
      shown = t;
    };
    auto apply = host.applyTier;
    host.applyTier = [this, apply](const std::string& t, uint64_t id) {
      apply(t, id);
      shown = demand = t;
    };
    auto report = host.report;
    host.report = [this, report](const Json::Value& event) {
      report(event);
      trace.push_back(line("report", event));
    };
    driver = RuntimeDriver::create(host, clock, clock, [this] { return tick(); });
    clock.addTask(500, [this] { sendEvidence(); }, 1000);
    clock.addTask(50, [this] { deliverFrame(); }, 100);
  }

  // The start line must be in the trace before restart, so that it precedes the messages sent and
  // can take their nonce.
  void start() {
    Json::Value body(Json::objectValue);
    body["requested"] = "big";
    body["effective"] = shown;
    trace.push_back(line("start", body));
    driver->restart("big", shown, true, false);
  }

  std::vector<std::string> ops(bool withHealth) const { return rec.ops(withHealth); }

 private:
  Json::Value line(const char* kind, const Json::Value& body) {
    Json::Value v(Json::objectValue);
    v["at"] = Json::UInt64(clock.steadyMs());
    v["kind"] = kind;
    v["body"] = body;
    return v;
  }

  RuntimeDriver::Tick tick() {
    l_.track = demand;
    // The ssrc changes only with the track: it starts as the "1234" of local(), becomes "3000" on
    // weak and "1000" on the return to big.
    if (l_.track != lastTrack_) {
      l_.ssrc = demand == "big" ? "1000" : "3000";
      lastTrack_ = l_.track;
    }
    *l_.bytesReceived += 100000;
    *l_.packetsReceived += 100;
    *l_.framesReceived += 30;
    *l_.framesDecoded += 30;
    *l_.renderedFrames += 30;
    *l_.totalDecodeTime += 0.1;
    if (badNetwork) *l_.renderFreezeSeconds += 0.5;
    RuntimeDriver::Tick t{l_, lastFrameAt_, true};
    Json::Value in = line("sample", toJson(l_));
    in["last_frame_at"] = Json::UInt64(lastFrameAt_);
    trace.push_back(in);
    return t;
  }

  void sendEvidence() {
    // Without an enabled monitor message there is no nonce to address evidence to.
    if (nonce_.empty()) return;
    e_.sequence += 1;
    // Evidence names the track the server forwards, which changes on a transition message and not
    // with demand.
    e_.track = forwarded;
    e_.source_packets += 100;
    e_.source_bytes += 100000;
    e_.source_frames += 30;
    e_.forwarded_packets += 100;
    e_.forwarded_bytes += 100000;
    e_.rtt_ms = badNetwork ? 300 : 50;
    Json::Value fields(Json::objectValue);
    fields["sample"] = toJson(e_);
    deliver(server("evidence", nonce_, generation_, fields));
  }

  void deliverFrame() {
    // During a switch frames of the new track still reach the driver, but the time of the last
    // shown frame stands still.
    if (demand == shown) lastFrameAt_ = clock.steadyMs();
    trace.push_back(line("frame", Json::Value(demand)));
    driver->frame(demand);
  }

  void deliver(const Json::Value& m) {
    trace.push_back(line("message", m));
    driver->message("sfu", m);
  }

  // Health messages and a monitor message with enabled false match no branch and get no reply.
  void answer(const Json::Value& m) {
    const std::string op = m["op"].asString();
    if (op == "monitor" && m["enabled"].asBool()) {
      nonce_ = m["nonce"].asString();
      generation_ = m["generation"].asUInt64();
      return;
    }
    Json::Value reply(Json::objectValue);
    if (op == "probe") {
      reply["result"]["id"] = m["id"];
      reply["result"]["verdict"] = probeVerdict;
      reply["result"]["valid_for_ms"] = 3000;
      reply["result"]["profile_version"] = 1;
      deliver(server("probe_result", nonce_, generation_, reply));
    } else if (op == "trial") {
      reply["id"] = m["id"];
      deliver(server("trial_ready", nonce_, generation_, reply));
    } else if (op == "transition") {
      forwarded = m["track"].asString();
      reply["id"] = m["id"];
      reply["track"] = m["track"];
      deliver(server("fresh_ready", nonce_, generation_, reply));
    }
  }

  LocalStats l_ = local();
  std::string lastTrack_ = "big";
  Evidence e_ = [] {
    Evidence e = evidence(0);
    e.rapid_evidence = true;
    return e;
  }();
  uint64_t lastFrameAt_ = 0;
  std::string nonce_;
  uint64_t generation_ = 0;
};

}  // namespace weaktest
