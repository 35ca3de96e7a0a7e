/*
 * Adapts the batch route interface to the pool, which does the work and holds the session state.
 * Calls go straight through, except a start without a token, which ends here as an error. The
 * route keeps its own observer pointer for that error alone.
 */
#include "batch/velk/VelkPoolRoute.h"

#include "core/engine/Log.h"

#include <utility>

namespace corvane {

VelkPoolRoute::VelkPoolRoute(BatchControlSessionVelksdkImpl::Deps sessionDeps) : pool_(std::move(sessionDeps)) {}

VelkPoolRoute::~VelkPoolRoute() = default;

void VelkPoolRoute::startWithToken(const BatchPhoneConfig& config, const BatchRtcTokenGroup& group) {
  pool_.startWithToken(config, group.roomToken, group.accessInfo);
}

// Never reaches the pool: the observer, if one is set, gets code -1 and no phone is started.
void VelkPoolRoute::start(const BatchPhoneConfig& config) {
  error("[MixedBatch] VELK start without token is unsupported, requestId={}, pods={}", config.requestId,
        config.podIdList.size());
  if (observer_) observer_->onError(-1, "VELK token must be provided by MixedBatch");
}

void VelkPoolRoute::stop(const std::string& pad) { pool_.stop(pad); }

// Stops the pads one after another in list order; an empty list does nothing.
void VelkPoolRoute::stop(const std::vector<std::string>& pads) {
  for (const auto& pad : pads) pool_.stop(pad);
}

void VelkPoolRoute::stopAll() { pool_.stopAll(); }
bool VelkPoolRoute::contains(const std::string& pad) { return pool_.contains(pad); }
int64_t VelkPoolRoute::lastFrameMs(const std::string& pad) { return pool_.lastFrameMs(pad); }
void VelkPoolRoute::subscribe(const std::vector<std::string>& pads) { pool_.subscribe(pads); }
bool VelkPoolRoute::refresh(const std::vector<std::string>& pads) { return pool_.refresh(pads); }
void VelkPoolRoute::setVideoSink(const std::string& pad, VideoRenderSink* sink) { pool_.setVideoSink(pad, sink); }
uint64_t VelkPoolRoute::decodedFrameCount(const std::string& pad) { return pool_.decodedFrameCount(pad); }

void VelkPoolRoute::setBatchControlObserver(BatchControlObserver* observer) {
  // Not owned. It must outlive its use here or be replaced; null merely silences the error from
  // start.
  observer_ = observer;
  pool_.setBatchControlObserver(observer);
}

}  // namespace corvane
