/*
 * Owns the rtc factory behind the probes and lists the connections made from it, so that they can
 * be closed together. Initialize must succeed before CreatePeerConnection hands anything out.
 * DisposePeerConnection closes one connection and takes it off the list, while Dispose closes
 * those that remain and then releases the rtc factory. mutex_ guards the list.
 */
#include "core/probe/probe_peer_connection_factory.h"

#include <algorithm>

#include "core/probe/null_video_decoder.h"
#include "core/probe/probe_log.h"
#include "logger/log_utils.h"

namespace velksdk::probe {

ProbePeerConnectionFactory::ProbePeerConnectionFactory() { ProbeLog::d("ProbePeerConnectionFactory created"); }

ProbePeerConnectionFactory::~ProbePeerConnectionFactory() {
  Dispose();
  ProbeLog::d("ProbePeerConnectionFactory destroyed");
}

bool ProbePeerConnectionFactory::Initialize() {
  // A repeated call keeps the present rtc factory and its connections.
  if (initialized_) {
    ProbeLog::d("Already initialized");
    return true;
  }
  ProbeLog::i("Initializing ProbePeerConnectionFactory");
  CreateFactoryInternal();
  if (!factory_) {
    ProbeLog::e("Failed to create WebRTC PeerConnectionFactory");
    return false;
  }
  // Set only once a factory exists, so a failed attempt can simply be repeated.
  initialized_ = true;
  ProbeLog::i("ProbePeerConnectionFactory initialized successfully");
  return true;
}

void ProbePeerConnectionFactory::CreateFactoryInternal() {
  rtc::FactoryOptions options;
  options.name = "probe";
  options.log = LogUtils::TaskThreadLog("Probe");
  options.decodeThreads = 1;
  // The lambda below holds a shared reference, which keeps the decoder factory alive after this
  // function returns.
  auto decoders = std::make_shared<NullVideoDecoderFactory>();
  options.videoDecoders = [decoders](const std::string& codec) {
    return decoders->CreateVideoDecoder(SdpVideoFormat(codec));
  };
  // rfind from position 0 is a prefix test: "Enabled" and "Enabled-1" both turn key frame requests
  // off, "Disabled" leaves them on.
  options.keyFrameRequests = ProbeTrials().Lookup("WebRTC-DisableKeyframeRequest").rfind("Enabled", 0) != 0;
  factory_ = rtc::PeerConnectionFactory::create(options);
}

std::shared_ptr<rtc::PeerConnection> ProbePeerConnectionFactory::CreatePeerConnection(
    const rtc::Configuration& config, rtc::PeerConnectionObserver* observer) {
  if (!initialized_ || !factory_) {
    ProbeLog::e("CreatePeerConnection: factory not initialized");
    return nullptr;
  }
  std::shared_ptr<rtc::PeerConnection> pc = factory_->createPeerConnection(config, observer);
  if (!pc) {
    ProbeLog::e("Failed to create PeerConnection");
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // The list holds its own reference, so a connection that its user merely drops stays alive until
  // DisposePeerConnection or Dispose.
  peer_connections_.push_back(pc);
  ProbeLog::d("PeerConnection created, total: " + std::to_string(peer_connections_.size()));
  return pc;
}

void ProbePeerConnectionFactory::DisposePeerConnection(const std::shared_ptr<rtc::PeerConnection>& pc) {
  if (!pc) return;
  std::lock_guard<std::mutex> lock(mutex_);
  pc->close();
  // A connection that is not on the list is still closed above; the erase then removes nothing.
  peer_connections_.erase(std::remove(peer_connections_.begin(), peer_connections_.end(), pc),
                          peer_connections_.end());
  ProbeLog::d("PeerConnection disposed, remaining: " + std::to_string(peer_connections_.size()));
}

void ProbePeerConnectionFactory::Dispose() {
  if (!initialized_) return;
  ProbeLog::i("Disposing ProbePeerConnectionFactory");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Users may still hold references to these connections, so they are closed explicitly and not
    // just released.
    for (const auto& pc : peer_connections_) pc->close();
    peer_connections_.clear();
  }
  // The signalling and decode threads end with the last connection that holds them.
  factory_.reset();
  // Clearing the flag lets a later Initialize build a new factory, and makes a second Dispose
  // return at once.
  initialized_ = false;
  ProbeLog::d("ProbePeerConnectionFactory disposed");
}

size_t ProbePeerConnectionFactory::PeerConnectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peer_connections_.size();
}

std::vector<std::shared_ptr<rtc::PeerConnection>> ProbePeerConnectionFactory::PeerConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy made under the lock; it stays usable when the list changes and keeps its
  // connections alive meanwhile.
  return peer_connections_;
}

}  // namespace velksdk::probe
