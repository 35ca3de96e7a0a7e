/*
 * Sets up what the connections of one factory share, namely a signalling thread, a logger and the
 * decode queues, and passes them to each new connection. create() initialises GStreamer before the
 * constructor runs and returns null unless the signalling thread is running.
 * createPeerConnection() then builds each connection on that thread and hands it out only if the
 * build succeeded.
 */
#include "rtc/PeerConnectionFactory.h"

#include <gst/gst.h>

#include <cstdlib>

#include "DecodeQueues.h"
#include "GstLogBridge.h"
#include "Logger.h"
#include "rtc/TaskThread.h"

namespace rtc {

std::unique_ptr<PeerConnectionFactory> PeerConnectionFactory::create(FactoryOptions options) {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return nullptr;
  std::unique_ptr<PeerConnectionFactory> factory(new PeerConnectionFactory(std::move(options)));
  if (!factory->signaling_->isRunning()) return nullptr;
  return factory;
}

// gst_init_check does nothing once GStreamer is initialised, so this and create() can come in
// either order.
void PeerConnectionFactory::prepareDtlsCertificate() {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return;
  // A decoder without a certificate of its own takes the process's, made on first use.
  if (GstElement* decoder = gst_element_factory_make("dtlsdec", nullptr)) gst_object_unref(decoder);
}

// The parameter is moved from first, so the other initialisers read options_, which must stay
// declared ahead of them.
PeerConnectionFactory::PeerConnectionFactory(FactoryOptions options)
    : options_(std::move(options)),
      signaling_(TaskThread::create(options_.name + "-signal", options_.log)),
      logger_(std::make_shared<Logger>(options_.log)),
      decodeQueues_(std::make_shared<DecodeQueues>(options_.name, options_.decodeThreads, options_.log,
                                                    options_.videoDecoders, options_.keyFrameRequests)) {
  // Addresses in the options win; the environment is read only when they are empty, and without
  // the variable the list stays empty.
  iceLocalAddresses_ = options_.iceLocalAddresses;
  if (iceLocalAddresses_.empty()) {
    const char* env = std::getenv("ORVO_ICE_LOCAL_ADDRESSES");
    if (env) iceLocalAddresses_ = splitAddressList(env);
  }
  if (options_.log) logBridge_ = std::make_unique<GstLogBridge>(logger_, options_.gstDebugLevel);
  signaling_->start();
}

PeerConnectionFactory::~PeerConnectionFactory() {
  // Connections keep the signalling thread alive through their own reference;
  // the thread stops when the last one goes.
  logBridge_.reset();
}

bool PeerConnectionFactory::drainDecodeThreads(int boundMs) const {
  return decodeQueues_->drain(boundMs);
}

std::shared_ptr<PeerConnection> PeerConnectionFactory::createPeerConnection(
    const Configuration& config, PeerConnectionObserver* observer, RtcError* error) {
  std::shared_ptr<PeerConnection> pc(new PeerConnection(signaling_, logger_, decodeQueues_, observer));
  RtcError built = RtcError::make(RtcError::Type::kInvalidState, "factory stopped");
  // value_or keeps the "factory stopped" error when the call yields no result.
  built = signaling_->blockingCall([&] { return pc->build(config, iceLocalAddresses_); }).value_or(built);
  if (!built.ok()) {
    logger_->error("createPeerConnection: " + built.message);
    if (error) *error = built;
    return nullptr;
  }
  // Clears an error left in the caller's variable by an earlier attempt.
  if (error) *error = {};
  return pc;
}

}  // namespace rtc
