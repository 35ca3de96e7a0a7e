#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/media/LocalAudioTrack.h"
#include "core/media/LocalVideoTrack.h"
#include "core/media/MicrophoneSource.h"
#include "core/media/PulseAudioDevice.h"
#include "core/media/RecordingGateAudioDevice.h"
#include "corvane/DeviceInfo.h"
#include "rtc/PeerConnectionFactory.h"
#include "rtc/TaskThread.h"

namespace corvane {

// Process-wide owner of the SDK's WebRTC machinery: its three threads, the
// shared factory (peer-to-peer connections and tracks), the Vorn factory and
// up to 16 Vorn shards (a task thread and a factory each, made on first use),
// the two recording gates over the microphone, and the device lists.
//
// The WebRTC layer's factories run every connection call on their own
// signalling thread, so connections are made from the caller's thread;
// factories, tracks and the teardown run on "api thread".
class WebrtcEngine {
 public:
  static constexpr size_t kShardCount = 16;

  static WebrtcEngine* getInstance();

  rtc::TaskThread* signaling_thread() const { return signaling_.get(); }
  rtc::TaskThread* worker_thread() const { return worker_.get(); }
  rtc::TaskThread* network_thread() const { return network_.get(); }
  // The task thread of shard n ("vorn-shard-app-n"); the signalling thread for n > 15.
  rtc::TaskThread* vornTaskThread(size_t shard);

  // Null on failure (error says why when given).
  std::shared_ptr<rtc::PeerConnection> createPeerConnection(const rtc::Configuration& config,
                                                            rtc::PeerConnectionObserver* observer, bool useVorn,
                                                            rtc::RtcError* error = nullptr);
  // On the shard's factory; shard 16 or more is the Vorn factory.
  std::shared_ptr<rtc::PeerConnection> createVornPeerConnection(const rtc::Configuration& config,
                                                                rtc::PeerConnectionObserver* observer, size_t shard,
                                                                rtc::RtcError* error = nullptr);

  std::shared_ptr<LocalVideoTrack> createVideoTrack(const std::string& id, std::shared_ptr<VideoTrackSource> source);
  // On what the legacy gate records: silent unless it is held and recording.
  std::shared_ptr<LocalAudioTrack> createAudioTrack(const std::string& id);
  // On what the Vorn gate records; null until the Vorn factory exists.
  std::shared_ptr<LocalAudioTrack> createVornAudioTrack(const std::string& id);

  void acquireVornRecording();
  void releaseVornRecording();
  bool startVornRecording();
  void acquireLegacyRecording();
  void releaseLegacyRecording();
  bool startLegacyRecording(int index);
  bool setVornRecordingDevice(const std::string& uniqueId);
  bool setVornRecordingDevice(int index);
  bool selectRecordingDevice(const std::string& uniqueId, bool vorn);

  std::vector<DeviceInfo> GetVideoDeviceList();
  std::vector<DeviceInfo> GetAudioDeviceList();
  // Needs no engine; any thread.
  static std::vector<DeviceInfo> EnumerateAudioInputDevices();

  // The last call into the engine: releases factories and audio devices, then
  // ends the engine's threads.
  void destory();

  // Null until made (for the owners' checks and the tests).
  rtc::PeerConnectionFactory* shardFactory(size_t shard) const;
  rtc::PeerConnectionFactory* vornFactory() const;
  std::shared_ptr<RecordingGateAudioDevice> vornRecordingGate() const;

  // Used by the peer-to-peer back-end directly.
  std::shared_ptr<RecordingGateAudioDevice> legacyRecordingGate;
  std::shared_ptr<rtc::PeerConnectionFactory> sharedFactory;

 private:
  WebrtcEngine();

  std::shared_ptr<rtc::PeerConnectionFactory> createFactory(const std::string& name, bool vorn);
  std::shared_ptr<rtc::PeerConnectionFactory> ensureVornFactory();
  std::shared_ptr<rtc::PeerConnectionFactory> ensureShardFactory(size_t shard);
  static void stopDevice(const std::shared_ptr<PulseAudioDevice>& device);

  std::unique_ptr<rtc::TaskThread> signaling_;
  std::unique_ptr<rtc::TaskThread> worker_;
  std::unique_ptr<rtc::TaskThread> network_;
  std::shared_ptr<RecordingGateAudioDevice> vornGate_;
  std::shared_ptr<rtc::PeerConnectionFactory> vornFactory_;
  std::vector<std::shared_ptr<rtc::PeerConnectionFactory>> shardFactories_;
  std::vector<std::unique_ptr<rtc::TaskThread>> shardThreads_;
  mutable std::mutex mutex_;  // shard vectors and the Vorn factory
  std::shared_ptr<PulseAudioDevice> legacyAudioDevice_;
  std::shared_ptr<PulseAudioDevice> vornAudioDevice_;
  // What each gate lets through, for the tracks; registered with the gate.
  const std::shared_ptr<MicrophoneSource> legacyMicrophone_ = std::make_shared<MicrophoneSource>();
  const std::shared_ptr<MicrophoneSource> vornMicrophone_ = std::make_shared<MicrophoneSource>();
  bool destroyed_ = false;
};

}  // namespace corvane
