#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/connection/session_component_base.h"
#include "core/media/audio_device_module.h"
#include "core/media/custom_video_decoder_factory.h"
#include "core/media/custom_video_encoder_factory.h"
#include "core/peer/peer_connection_config.h"
#include "core/peer/per_session_key_value_config.h"
#include "rtc/PeerConnection.h"
#include "rtc/PeerConnectionFactory.h"
#include "rtc/TaskThread.h"

namespace velksdk {

// One session's WebRTC stack: its signalling and worker threads, its decode
// queues and the layer's factory, with the session's field trials applied.
// Teardown order: connections closed, layer factory released, queues and
// threads drained (each wait bounded), worker thread stopped.
class PeerConnectionFactory : public SessionComponentBase {
 public:
  // Longest wait for one queue or thread while tearing down.
  static constexpr int kDrainBoundMs = 3000;

  PeerConnectionFactory(const std::string& sessionId, const PeerConnectionFactoryConfig& config);
  ~PeerConnectionFactory() override;

  bool Initialize();
  bool IsInitialized() const { return initialized_; }

  std::shared_ptr<rtc::PeerConnection> CreatePeerConnection(const rtc::Configuration& config,
                                                            rtc::PeerConnectionObserver* observer);
  // Drains the decode queues, then closes the connection and forgets it.
  void DisposePeerConnection(const std::shared_ptr<rtc::PeerConnection>& pc);
  void DisposeAllPeerConnections();
  void Dispose();

  // False when a queue or thread did not drain within the bound (logged as an error).
  bool DrainMediaTaskQueues();
  bool WaitFactoryThreadsDrained();

  // Lent without ownership; valid until Dispose.
  rtc::TaskThread* SignalingThread() const;
  rtc::TaskThread* WorkerThread() const { return worker_thread_.get(); }
  const PerSessionKeyValueConfig& Trials() const { return trials_; }
  // The session's codec factories; null before Initialize.
  std::shared_ptr<CustomVideoDecoderFactory> DecoderFactory() const { return decoder_factory_; }
  const CustomVideoEncoderFactory* EncoderFactory() const { return encoder_factory_.get(); }
  // Lent without ownership; valid until Dispose. Null before Initialize.
  AudioDeviceModule* GetAudioDeviceModule() const { return audio_device_module_.get(); }
  const PeerConnectionFactoryConfig& Config() const { return config_; }
  size_t PeerConnectionCount() const;

  // Decode queues of "WebRTC-LiteStreams-DecodeQueuePool": 0 when the value is off.
  static int DecodeQueuePoolSize(const std::string& value);
  // Jitter-buffer latency from "WebRTC-ForcePlayoutDelay" ("min_ms:A,max_ms:B"), or -1.
  static int ForcedPlayoutDelayMs(const std::string& value);

 private:
  bool CreatePeerConnectionFactoryInternal();
  void CreateCodecFactories();
  bool DrainThread(rtc::TaskThread* thread, const std::string& name);

  const PeerConnectionFactoryConfig config_;
  const PerSessionKeyValueConfig trials_;
  std::unique_ptr<rtc::TaskThread> worker_thread_;
  std::unique_ptr<rtc::PeerConnectionFactory> factory_;
  std::shared_ptr<CustomVideoDecoderFactory> decoder_factory_;
  std::unique_ptr<CustomVideoEncoderFactory> encoder_factory_;
  std::unique_ptr<AudioDeviceModule> audio_device_module_;
  int jitter_buffer_ms_ = -1;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<rtc::PeerConnection>> peer_connections_;
  bool initialized_ = false;
};

}  // namespace velksdk
