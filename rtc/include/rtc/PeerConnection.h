#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rtc/Configuration.h"
#include "rtc/DataChannel.h"
#include "rtc/MediaSource.h"
#include "rtc/PeerConnectionObserver.h"
#include "rtc/RtcTypes.h"
#include "rtc/RtpTransceiver.h"
#include "rtc/StatsReport.h"

typedef struct _GstElement GstElement;
typedef struct _GstPromise GstPromise;
typedef struct _GstWebRTCSessionDescription GstWebRTCSessionDescription;

namespace rtc {

class TaskThread;
class Logger;
class DataChannelWire;
class DecodeQueues;
class PairRoundTrip;
class TransceiverList;
class PathWatchdog;
class RtcpFeedbackCounts;

using DescriptionCallback = std::function<void(const RtcError&, const SessionDescription&)>;
using ResultCallback = std::function<void(const RtcError&)>;
using StatsCallback = std::function<void(std::shared_ptr<const StatsReport>)>;

// One webrtcbin in its own pipeline. Calls may come from any thread; they run
// on the signalling thread (inline when already there). Every observer and
// completion callback runs on the signalling thread; none runs after close().
//
// Blocking: the calls marked "blocks" wait until the signalling thread has
// run them, which may be behind other connections' work; do not make them on
// the user-interface thread. The rest post and return at once, or read state
// without waiting. A call on a stopped signalling thread fails with
// kInvalidState "signalling thread stopped".
class PeerConnection : public std::enable_shared_from_this<PeerConnection> {
 public:
  struct Internal;
  ~PeerConnection();

  // Blocks.
  std::shared_ptr<RtpTransceiver> addTransceiver(MediaKind kind, const TransceiverInit& init,
                                                 RtcError* error = nullptr);
  std::vector<std::shared_ptr<RtpTransceiver>> transceivers() const;

  // These four post; done runs on the signalling thread.
  void createOffer(DescriptionCallback done);
  void createAnswer(DescriptionCallback done);
  void setLocalDescription(const SessionDescription& description, ResultCallback done);
  void setRemoteDescription(const SessionDescription& description, ResultCallback done);
  // The current (else pending) local description with every gathered
  // candidate in its m-sections, for peers that do not trickle. Both block.
  std::optional<SessionDescription> localDescription() const;
  std::optional<SessionDescription> remoteDescription() const;
  // Held until a remote description exists, then added in order of arrival. Posts.
  void addIceCandidate(const IceCandidate& candidate, ResultCallback done);

  // Blocks.
  std::shared_ptr<DataChannel> createDataChannel(const std::string& label,
                                                 const DataChannelInit& init,
                                                 RtcError* error = nullptr);

  // Sends a local source on a transceiver (before or after negotiation);
  // a source already there is replaced. Detach stops sending it. All three block.
  RtcError attachVideoSource(const std::shared_ptr<RtpTransceiver>& transceiver,
                             const VideoSourceConfig& config);
  RtcError attachAudioSource(const std::shared_ptr<RtpTransceiver>& transceiver,
                             const AudioSourceConfig& config);
  void detachSource(const std::shared_ptr<RtpTransceiver>& transceiver);

  // Bitrate of every attached video source: start (else max) applies; the
  // encoders here have no minimum. False when nothing sends.
  bool setBitrate(std::optional<int> minBps, std::optional<int> startBps, std::optional<int> maxBps);

  // The video receive stream whose remote SSRC is ssrc: cleared, waiting for
  // the next key frame. False when no stream has that SSRC.
  bool clearVideoReceiveStreamBuffer(uint32_t ssrc, bool requestKeyFrame);

  // The full report, delivered on the signalling thread (an empty report
  // when the connection is closed). Posts.
  void getStats(StatsCallback done);

  // The states as the signalling thread last saw them; never block.
  SignalingState signalingState() const;
  IceConnectionState iceConnectionState() const;
  PeerConnectionState connectionState() const;
  IceGatheringState iceGatheringState() const;

  // Ends the connection: pipeline stopped, states closed, observer released.
  // Blocks (it joins the pipeline's streaming threads).
  void close();
  bool isClosed() const;  // never blocks

  GstElement* webrtcbin() const { return webrtc_; }

 private:
  friend class PeerConnectionFactory;
  friend struct PeerConnectionSignals;
  PeerConnection(std::shared_ptr<TaskThread> signaling, std::shared_ptr<Logger> logger,
                 std::shared_ptr<DecodeQueues> decodeQueues, PeerConnectionObserver* observer);
  RtcError build(const Configuration& config, const std::vector<std::string>& localAddresses);
  void connectSignals();

  // On the signalling thread.
  void updateStates();
  void localCandidate(int mline, const std::string& candidate);
  void remoteChannel(std::shared_ptr<DataChannel> channel);
  void trackAdded(std::shared_ptr<RtpTransceiver> transceiver);
  void pipelineError(const std::string& text);
  void recalculateLatency();
  void learnTransceivers();
  void learnRemoteSsrcs();
  void negotiationNeeded();
  void runPromise(const char* action, const SessionDescription* description,
                             std::function<void(GstPromise*)> reply);
  void flushRemoteCandidates();
  void postTask(std::function<void()> task);
  void createDescription(SdpType type, DescriptionCallback done);
  void answerExtensions(GstWebRTCSessionDescription* answer);
  void configureFeedback();
  void addCandidateNow(const IceCandidate& candidate, ResultCallback done);

  std::shared_ptr<TaskThread> signaling_;
  std::shared_ptr<Logger> logger_;
  std::shared_ptr<DecodeQueues> decodeQueues_;
  std::shared_ptr<TransceiverList> transceivers_;
  PeerConnectionObserver* observer_;
  GstElement* pipeline_ = nullptr;
  GstElement* webrtc_ = nullptr;
  std::vector<void*> links_;
  std::shared_ptr<DataChannelWire> wire_;
  std::shared_ptr<PairRoundTrip> roundTrip_;  // signalling thread
  std::shared_ptr<PathWatchdog> watchdog_;
  std::shared_ptr<RtcpFeedbackCounts> feedback_;

  // Signalling-thread state.
  std::vector<IceCandidate> localCandidates_;
  std::vector<std::pair<IceCandidate, ResultCallback>> pendingRemote_;
  // Written on the signalling thread only; the getters read them from anywhere.
  std::atomic<bool> closed_{false};
  std::atomic<SignalingState> signalingState_{SignalingState::kStable};
  std::atomic<IceConnectionState> iceState_{IceConnectionState::kNew};
  std::atomic<PeerConnectionState> connectionState_{PeerConnectionState::kNew};
  std::atomic<IceGatheringState> gatheringState_{IceGatheringState::kNew};
};

}  // namespace rtc
