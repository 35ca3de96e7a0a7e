#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "rtc/PeerConnection.h"
#include "rtc/PeerConnectionFactory.h"

namespace velksdk::probe {

// The probe's own WebRTC stack, apart from the sessions': one signalling
// thread, one decode queue whose decoders discard every frame, and no
// key-frame requests. One factory serves every probe connection of a pass.
class ProbePeerConnectionFactory {
 public:
  ProbePeerConnectionFactory();
  ~ProbePeerConnectionFactory();

  bool Initialize();
  bool IsInitialized() const { return initialized_; }
  // Null before Initialize or when the connection cannot be built.
  std::shared_ptr<rtc::PeerConnection> CreatePeerConnection(const rtc::Configuration& config,
                                                            rtc::PeerConnectionObserver* observer);
  // Closes the connection and forgets it.
  void DisposePeerConnection(const std::shared_ptr<rtc::PeerConnection>& pc);
  // Closes every listed connection and releases the stack.
  void Dispose();
  size_t PeerConnectionCount() const;
  // The connections not yet disposed (for statistics of the whole stack).
  std::vector<std::shared_ptr<rtc::PeerConnection>> PeerConnections() const;

 private:
  void CreateFactoryInternal();

  std::unique_ptr<rtc::PeerConnectionFactory> factory_;
  std::vector<std::shared_ptr<rtc::PeerConnection>> peer_connections_;
  mutable std::mutex mutex_;
  bool initialized_ = false;
};

}  // namespace velksdk::probe
