#pragma once

#include "corvane/BatchControlObserver.h"
#include "corvane/BatchPhoneConfig.h"
#include "corvane/BatchRtcPodGroups.h"
#include "corvane/Export.h"
#include "corvane/VideoRenderSink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// Many small live previews at once, made by CorvaneEngine::createBatchControlVideo
// and deleted by the caller. Callable from any thread; each implementation moves
// the work to its own thread. Sinks and the observer stay the caller's: clear a
// pad's sink, and the observer, before destroying them.
class CORVANE_API BatchControlVideo {
 public:
  virtual ~BatchControlVideo() = default;

  virtual void start(const BatchPhoneConfig& config) = 0;
  virtual void stop(const std::string& pad) = 0;
  virtual void stop(const std::vector<std::string>& pads) = 0;
  virtual void stopAll() = 0;
  virtual bool contains(const std::string& pad) = 0;
  // Steady-clock ms of the pad's last frame; 0 when none.
  virtual int64_t lastFrameMs(const std::string& pad);
  virtual void dumpLegStats(const std::string& pad);
  virtual void subscribe(const std::string& pad) = 0;
  virtual void unsubscribe(const std::string& pad) = 0;
  // Exactly these pads are visible.
  virtual void subscribe(const std::vector<std::string>& pads);
  virtual bool refresh(const std::vector<std::string>& pads);
  virtual BatchRtcPodGroups resolveRtcPodGroups(const std::vector<std::string>& pads);
  virtual void setVideoSink(const std::string& pad, VideoRenderSink* sink) = 0;
  virtual void setOverlaySink(const std::string& pad, VideoRenderSink* sink);
  virtual void setBatchControlObserver(BatchControlObserver* observer) = 0;
  virtual int32_t buildingLegs();
  virtual void setRetainPreviewFrames(bool retain);
  virtual uint64_t decodedFrameCount(const std::string& pad);
};

}  // namespace corvane
