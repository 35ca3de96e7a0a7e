/*
 * Default bodies for the optional operations of a batch preview: queries answer zero, false or
 * nothing resolved, and commands do nothing, so an implementation overrides only what it supports.
 */
#include "corvane/BatchControlVideo.h"

namespace corvane {

// What an implementation that does not serve the operation answers.

int64_t BatchControlVideo::lastFrameMs(const std::string&) { return 0; }

void BatchControlVideo::dumpLegStats(const std::string&) {}

void BatchControlVideo::subscribe(const std::vector<std::string>&) {}

bool BatchControlVideo::refresh(const std::vector<std::string>&) { return false; }

// Every pad is listed both as missing and as unresolved, so none looks routed to the caller.
BatchRtcPodGroups BatchControlVideo::resolveRtcPodGroups(const std::vector<std::string>& pads) {
  BatchRtcPodGroups groups;
  groups.missingPods = pads;
  groups.unresolvedPods = pads;
  return groups;
}

void BatchControlVideo::setOverlaySink(const std::string&, VideoRenderSink*) {}

int32_t BatchControlVideo::buildingLegs() { return 0; }

void BatchControlVideo::setRetainPreviewFrames(bool) {}

uint64_t BatchControlVideo::decodedFrameCount(const std::string&) { return 0; }

}  // namespace corvane
