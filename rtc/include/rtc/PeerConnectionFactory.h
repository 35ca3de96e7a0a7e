#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rtc/Configuration.h"
#include "rtc/PeerConnection.h"

namespace rtc {

class TaskThread;
class Logger;
class GstLogBridge;
class DecodeQueues;

// Owns the signalling thread and everything connections share. Connections
// hold what they need of it, so they may outlive the factory object.
class PeerConnectionFactory {
 public:
  static std::unique_ptr<PeerConnectionFactory> create(FactoryOptions options);
  // Makes the process's DTLS certificate now. GStreamer makes one per process, an RSA
  // key that takes 0.1-1 s, and otherwise at the first connection, in front of its
  // first picture. Blocks while it works: call it from a thread with nothing to wait.
  static void prepareDtlsCertificate();
  ~PeerConnectionFactory();

  // Null on failure (error says why). Blocks until the signalling thread has
  // built the pipeline: not from the user-interface thread.
  std::shared_ptr<PeerConnection> createPeerConnection(const Configuration& config,
                                                       PeerConnectionObserver* observer,
                                                       RtcError* error = nullptr);

  TaskThread& signalingThread() const { return *signaling_; }
  // Waits until each decode thread has run what was queued on it so far;
  // false when one did not within boundMs.
  bool drainDecodeThreads(int boundMs) const;
  const std::vector<std::string>& iceLocalAddresses() const { return iceLocalAddresses_; }

 private:
  explicit PeerConnectionFactory(FactoryOptions options);

  FactoryOptions options_;
  std::vector<std::string> iceLocalAddresses_;
  std::shared_ptr<TaskThread> signaling_;
  std::shared_ptr<Logger> logger_;
  std::shared_ptr<DecodeQueues> decodeQueues_;
  std::unique_ptr<GstLogBridge> logBridge_;
};

}  // namespace rtc
