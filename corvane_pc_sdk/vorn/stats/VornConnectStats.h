#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <json/value.h>

#include "corvane/Export.h"
#include "corvane/VornClientEnvironment.h"

namespace corvane {

// The "__rtc_connect_stats" record of one connect round of a Vorn leg, built
// from the facts the leg collected (all times ms; wall unless named steady).
class CORVANE_API VornConnectStats {
 public:
  struct FirstFrame {
    int64_t roundStartMs = 0;  // the round it belongs to
    int64_t wallMs = 0;
    int64_t steadyMs = 0;
    int64_t previewDemandAtMs = 0;
    std::string tier;
  };
  struct FirstFrameTimer {
    int64_t wallStartMs = 0;
    int64_t steadyStartMs = 0;
    int64_t budgetMs = 0;
    int64_t firedSteadyMs = 0;  // 0: not fired
  };
  struct PreviewSigning {
    int64_t startMs = 0;
    int64_t endMs = 0;
    bool preloaded = false;
    int64_t recordedAtMs = 0;
  };
  // What the leg knows of its current round.
  struct Round {
    std::string padCode;
    int64_t roundStartMs = 0;
    uint32_t reconnectCount = 0;
    std::optional<FirstFrame> firstFrame;
    FirstFrameTimer firstFrameTimer;
    int64_t videoDemandAtMs = 0;
    bool prewarmedConnect = false;
    int64_t offerSentAtMs = 0;
    int64_t answerAtMs = 0;
    int64_t dcOpenAtMs = 0;
    int64_t firstPaintAtMs = 0;
    bool batchMode = false;
    int64_t previewDemandAtMs = 0;
    PreviewSigning previewSigning;
    int64_t accessInfoAtMs = 0;
    int accessNetwork = 0;
    std::string currentTier;
    // From the leg's configuration; used for the first round only.
    int64_t pullRequestedAtMs = 0;
    int64_t cloudCredentialMs = -1;
    int64_t cloudCredentialStartedAtMs = 0;
    int64_t tokenSignMs = -1;
    int64_t tokenSignStartedAtMs = 0;
    int64_t tokenSignEndedAtMs = 0;
    // The video-demand timeout.
    bool groupRoomLeg = false;
    bool videoDemanded = true;
    int64_t videoDemandSteadyMs = 0;

    bool firstFrameSeen() const { return firstFrame && firstFrame->roundStartMs == roundStartMs; }
    bool channelOpenedThisRound() const { return dcOpenAtMs != 0 && dcOpenAtMs >= roundStartMs; }
    bool timerFired() const { return reconnectCount == 0 && firstFrameTimer.firedSteadyMs > 0; }
  };
  struct Capture {
    bool stored = false;   // `record` is the round's new record
    Json::Value record;
  };

  // A record when the round has news: a first frame, a fired timer, or no record yet.
  static Capture capture(const Round& round, bool haveRecord);

  static const char* accessNetworkName(int code);
  // Keeps only the four members the service is told, each of 1 to 128 characters.
  static void setClientEnvironment(const VornClientEnvironment& environment);
  static Json::Value clientEnvironment();  // with "sdk_version"
  // Compact text of a payload; empty for null or an empty object.
  static std::string encodeClientStats(const Json::Value& value);
};

}  // namespace corvane
