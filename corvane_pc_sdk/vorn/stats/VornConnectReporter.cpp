/*
 * Builds a leg's connect report and repeats it over the control channel until the peer
 * acknowledges it. Captures store a record for the current round; clientStatsSnapshot merges it
 * with diagnostics, ICE facts and round-trip times; resendConnectStats numbers and sends the
 * result. Call beginRound first, because a capture is stored only when its round start matches the
 * one set there. The mutex guards the stored state but is released around hooks, so state is
 * checked again after each gap.
 */
#include "VornConnectReporter.h"

#include "VornJson.h"
#include "VornMessages.h"

namespace corvane {
namespace {

constexpr int kRetryDelayMs = 150;
constexpr uint32_t kQuickSends = 3;
// Compared with a strict greater-than, so the timeout counts from 10000 ms on.
constexpr int64_t kVideoDemandBudgetMs = 9999;

bool namesFailure(const Json::Value& ice) {
  return ice.isObject() &&
         (ice.isMember("at_close") || ice.isMember("transport_failure") || ice.isMember("first_frame_timeout"));
}

// Only the round trips of the session statistics travel with the report.
void reduceSessionStats(Json::Value& report) {
  if (!report.isMember("__rtc_session_stats")) return;
  // This is a copy, so it stays valid after the member is removed below.
  const Json::Value sub = report["__rtc_session_stats"]["sub"];
  Json::Value reduced(Json::objectValue);
  for (const char* name : {"rttMs", "edgeRttMs"})
    if (sub.isObject() && sub.isMember(name)) reduced[name] = sub[name];
  report.removeMember("__rtc_session_stats");
  if (!reduced.empty()) report["__rtc_session_stats"]["sub"] = reduced;
}

}  // namespace

std::shared_ptr<VornConnectReporter> VornConnectReporter::create(Hooks hooks) {
  return std::shared_ptr<VornConnectReporter>(new VornConnectReporter(std::move(hooks)));
}

// Resets the sequence and its acknowledgement together, so nothing is outstanding. The null last
// report differs from any object, so the first report of the round gets sequence 1.
void VornConnectReporter::beginRound(int64_t roundStartMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  roundStartMs_ = roundStartMs;
  clientStats_ = Json::Value(Json::objectValue);
  sessionStats_ = Json::Value(Json::objectValue);
  lastSentReport_ = Json::Value();
  reportSeq_ = ackedReportSeq_ = reportAttempts_ = 0;
  lastRttMs_ = 0;
}

// Before a first frame, a call with no stored record stores a "timeout" outcome at once, so
// callers must decide beforehand that the wait is over. With a record stored and the timer not
// fired, nothing changes.
void VornConnectReporter::captureConnectStats(bool send) {
  const VornConnectStats::Round round = hooks_.round();
  if (round.roundStartMs <= 0) return;
  if (round.timerFired()) hooks_.observeIce("first_frame_timeout", round.firstFrameTimer.firedSteadyMs, true);
  bool haveRecord = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    haveRecord = !clientStats_.empty();
  }
  VornConnectStats::Capture capture = VornConnectStats::capture(round, haveRecord);
  if (!capture.stored) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (roundStartMs_ != round.roundStartMs) return;  // a new round began meanwhile
    clientStats_["__rtc_connect_stats"] = std::move(capture.record);
  }
  if (send) resendConnectStats(false, false);
}

// Covers a demanded video that never showed a frame. Any stored record ends the check, so the
// timeout is captured at most once per round through here. With demand at 1000, a call at 10999
// returns and one at 11000 captures.
void VornConnectReporter::captureVideoDemandTimeout(bool send) {
  const VornConnectStats::Round round = hooks_.round();
  if (round.groupRoomLeg || !round.videoDemanded || round.firstFrameSeen()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!clientStats_.empty()) return;
  }
  const int64_t now = hooks_.steadyMs();
  if (round.videoDemandSteadyMs <= 0 || now - round.videoDemandSteadyMs <= kVideoDemandBudgetMs) return;
  hooks_.observeIce("first_frame_timeout", now, send || !round.channelOpenedThisRound());
  captureConnectStats(send);
}

// An unchanged report goes out at once, then twice more through forced retries, taking
// reportAttempts_ from 1 to 3; after that only periodic calls send it. Changed content takes a new
// sequence and starts the count again. A plain call with unchanged content that was already sent
// does nothing.
void VornConnectReporter::resendConnectStats(bool force, bool periodic) {
  if (!hooks_.channelOpen()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (clientStats_.empty()) return;
  }
  // Taken without the lock: the snapshot locks the same non-recursive mutex itself and also calls
  // hooks.
  Json::Value report = clientStatsSnapshot();
  reduceSessionStats(report);
  uint32_t seq = 0;
  int64_t round = 0;
  bool retry = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (report != lastSentReport_) {
      lastSentReport_ = report;
      ++reportSeq_;
      reportAttempts_ = 0;
    } else if (!force && !periodic && reportAttempts_ != 0) {
      return;
    }
    // Sits after the comparison, so an acknowledgement silences only the content it was given for;
    // changed content has already raised the sequence.
    if (reportSeq_ == ackedReportSeq_) return;
    if (reportAttempts_ < kQuickSends) {
      // While quick sends are running the retry timer drives them, so a periodic tick adds none.
      // It may still make the very first send.
      if (periodic && reportAttempts_ != 0) return;
      ++reportAttempts_;
      retry = reportAttempts_ < kQuickSends;
    } else if (!periodic) {
      return;
    }
    seq = reportSeq_;
    round = roundStartMs_;
  }
  // Added after the comparison and not kept in lastSentReport_; otherwise equal content would look
  // changed on each send.
  report["__rtc_report_seq"] = Json::UInt(seq);
  hooks_.sendControl(VornBuildBroadcast(vornWriteCompact(report), std::string()));
  if (retry) scheduleRetry(seq, round);
}

void VornConnectReporter::scheduleRetry(uint32_t seq, int64_t roundStartMs) {
  std::weak_ptr<VornConnectReporter> weak = weak_from_this();
  hooks_.postDelayed(kRetryDelayMs, [weak, seq, roundStartMs] {
    auto self = weak.lock();
    if (!self || self->hooks_.closing()) return;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      // A newer report or round has its own retries, so this one ends.
      if (self->reportSeq_ != seq || self->roundStartMs_ != roundStartMs) return;
    }
    self->resendConnectStats(true, false);
  });
}

// A late acknowledgement of an earlier sequence is ignored, since the peer has not confirmed the
// newest content.
void VornConnectReporter::onReportAck(uint64_t seq, int64_t roundStartMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (roundStartMs == roundStartMs_ && seq == reportSeq_) ackedReportSeq_ = reportSeq_;
}

Json::Value VornConnectReporter::iceReport() const {
  Json::Value report = hooks_.iceReport ? hooks_.iceReport() : Json::Value();
  return report.isObject() ? report : Json::Value(Json::objectValue);
}

// Works on copies, so the stored record does not gain the merged members. Signaling diagnostics
// overwrite record members of the same name.
Json::Value VornConnectReporter::clientStatsSnapshot() {
  Json::Value snapshot;
  Json::Value session;
  int64_t lastRtt = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    snapshot = clientStats_;
    session = sessionStats_;
    lastRtt = lastRttMs_;
  }
  if (snapshot.isMember("__rtc_connect_stats")) {
    Json::Value& connect = snapshot["__rtc_connect_stats"];
    const Json::Value diagnostics = hooks_.signalingDiagnostics ? hooks_.signalingDiagnostics() : Json::Value();
    if (diagnostics.isObject())
      for (const std::string& name : diagnostics.getMemberNames()) connect[name] = diagnostics[name];
    const Json::Value ice = iceReport();
    if (!ice.empty()) connect["ice"] = ice;
  }
  const bool subHasRtt = session.isMember("sub") && session["sub"].isObject() && session["sub"].isMember("rttMs");
  // The last known round trip only fills a gap; a value in the session statistics takes
  // precedence.
  if (lastRtt > 0 && !subHasRtt) session["sub"]["rttMs"] = Json::Int64(lastRtt);
  const int64_t edge = hooks_.edgeRttLatest ? hooks_.edgeRttLatest() : 0;
  if (edge > 0) session["sub"]["edgeRttMs"] = Json::Int64(edge);
  if (!session.empty()) snapshot["__rtc_session_stats"] = session;
  return snapshot;
}

// Makes one last attempt to complete the record before the leg's statistics are handed over.
// Without any record, an object is still built when the ICE report names a failure, with the
// answer time if it is known.
Json::Value VornConnectReporter::finalClientStatsPayload(bool stopping) {
  const VornConnectStats::Round round = hooks_.round();
  if (round.timerFired())
    hooks_.observeIce("first_frame_timeout", round.firstFrameTimer.firedSteadyMs, !round.channelOpenedThisRound());
  if (round.firstFrameSeen()) {
    // A record stored earlier as a timeout lacks this member, so it is replaced now that a frame
    // has come.
    if (!connectStats().isMember("start_to_first_frame_ms")) captureConnectStats(false);
  } else {
    captureVideoDemandTimeout(!stopping);
    hooks_.observeIce("at_close", hooks_.steadyMs(), true);
  }
  Json::Value payload = clientStatsSnapshot();
  if (!payload.isMember("__rtc_connect_stats")) {
    const Json::Value ice = iceReport();
    if (namesFailure(ice)) {
      Json::Value& connect = payload["__rtc_connect_stats"];
      connect["ice"] = ice;
      if (round.answerAtMs > 0 && round.roundStartMs > 0 && round.answerAtMs >= round.roundStartMs)
        connect["start_to_answer_ms"] = Json::Int64(round.answerAtMs - round.roundStartMs);
    }
  }
  if (payload.empty()) return Json::Value();
  std::lock_guard<std::mutex> lock(mutex_);
  // One above the last number used, so the final payload counts as newer than every report sent;
  // reportSeq_ itself is not advanced.
  payload["__rtc_report_seq"] = Json::UInt(reportSeq_ + 1);
  return payload;
}

std::string VornConnectReporter::finalClientStats() {
  return VornConnectStats::encodeClientStats(finalClientStatsPayload(false));
}

// Anything but an object is stored as an empty one, which clears the earlier statistics.
void VornConnectReporter::setSessionStats(const Json::Value& stats) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessionStats_ = stats.isObject() ? stats : Json::Value(Json::objectValue);
}

void VornConnectReporter::setLastRttMs(int64_t rttMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastRttMs_ = rttMs;
}

int64_t VornConnectReporter::lastRttMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastRttMs_;
}

Json::Value VornConnectReporter::connectStats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clientStats_.isMember("__rtc_connect_stats") ? clientStats_["__rtc_connect_stats"] : Json::Value();
}

uint32_t VornConnectReporter::reportSeq() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reportSeq_;
}

uint32_t VornConnectReporter::ackedReportSeq() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ackedReportSeq_;
}

uint32_t VornConnectReporter::reportAttempts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reportAttempts_;
}

}  // namespace corvane
