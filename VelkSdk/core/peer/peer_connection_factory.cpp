/*
 * Turns one session's settings and field trials into a running layer factory, creates peer
 * connections from it and takes everything down again. Initialize starts the worker thread, reads
 * the decode-thread count and forced jitter buffer from the trials, and builds the codec factories
 * before the layer factory that uses them. CreatePeerConnection applies the jitter buffer and
 * keeps each new connection in a list guarded by mutex_. Dispose closes that list, waits for the
 * queues and threads, and only then releases the factory. The waits are bounded: a timeout is
 * logged and teardown goes on. initialized_ opens creation and makes a repeated Dispose do
 * nothing.
 */
#include "core/peer/peer_connection_factory.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>

#include "core/media/builtin_video_decoder_factory.h"
#include "core/peer/field_trials.h"
#include "core/peer/global_webrtc_environment.h"
#include "logger/log_utils.h"

namespace velksdk {
namespace {

// Used when the trial is on but has no size suffix.
constexpr int kDefaultPoolSize = 4;
constexpr int kMaxPoolSize = 32;

}  // namespace

PeerConnectionFactory::PeerConnectionFactory(const std::string& sessionId,
                                             const PeerConnectionFactoryConfig& config)
    : SessionComponentBase("PeerConnectionFactory", sessionId),
      config_(config),
      trials_(config.lite_streams_optimization) {
  LogUtils::d(log_tag_, "Creating PeerConnectionFactory instance");
  InitializeGlobalWebrtcEnvironment();
}

PeerConnectionFactory::~PeerConnectionFactory() {
  LogUtils::d(log_tag_, "Destroying PeerConnectionFactory instance");
  // Does nothing after a failed Initialize, because initialized_ was never set; the lines below
  // release what such an attempt left. The global cleanup pairs with the constructor's call and
  // comes last, when this session's factory and worker thread are gone.
  Dispose();
  // A failed Initialize leaves its worker thread for here.
  if (worker_thread_) worker_thread_->stop();
  worker_thread_.reset();
  factory_.reset();
  CleanupGlobalWebrtcEnvironment();
}

bool PeerConnectionFactory::Initialize() {
  if (initialized_) {
    LogUtils::w(log_tag_, "PeerConnectionFactory already initialized");
    return true;
  }
  LogUtils::d(log_tag_, "Initializing PeerConnectionFactory");
  if (!CreatePeerConnectionFactoryInternal() || !factory_) {
    LogUtils::e(log_tag_, "Failed to create PeerConnectionFactory");
    return false;
  }
  initialized_ = true;
  LogUtils::d(log_tag_, "PeerConnectionFactory initialized successfully");
  return true;
}

// Reads the size after "Enabled-", once IsEnabled has accepted the value. "Enabled-8" gives 8,
// "Enabled-64" is clamped to 32, and "Enabled-0" or a suffix that is not a number gives 1, since
// atoi returns 0. Plain "Enabled" or a bare "Enabled-" gives 4.
int PeerConnectionFactory::DecodeQueuePoolSize(const std::string& value) {
  if (!PerSessionKeyValueConfig::IsEnabled(value)) return 0;
  if (value.size() > 8 && value[7] == '-') {
    const int size = std::atoi(value.c_str() + 8);
    return std::clamp(size, 1, kMaxPoolSize);
  }
  return kDefaultPoolSize;
}

int PeerConnectionFactory::ForcedPlayoutDelayMs(const std::string& value) {
  const auto read = [&](const char* key) -> int {
    const size_t at = value.find(key);
    if (at == std::string::npos) return -1;
    const char* start = value.c_str() + at + std::char_traits<char>::length(key);
    char* end = nullptr;
    const long ms = std::strtol(start, &end, 10);
    // strtol stops at the comma, so "min_ms:50,max_ms:200" reads 50 and then 200. No digits, or a
    // negative number, counts as absent.
    return end == start || ms < 0 ? -1 : static_cast<int>(ms);
  };
  const int min = read("min_ms:");
  const int max = read("max_ms:");
  // Both bounds must be present. The layer takes a single latency, so the larger one wins: 50 and
  // 200 give 200. Zero for both is a valid result and differs from -1, which means nothing is
  // forced.
  if (min < 0 || max < 0) return -1;
  return std::max(min, max);
}

bool PeerConnectionFactory::CreatePeerConnectionFactoryInternal() {
  FieldTrials::InitOnce(config_.lite_streams_optimization, log_tag_);

  worker_thread_ = rtc::TaskThread::create("rtc_worker_" + session_id_,
                                           LogUtils::TaskThreadLog(log_tag_));
  if (!worker_thread_->start()) {
    LogUtils::e(log_tag_, "Failed to start the worker thread");
    return false;
  }
  LogUtils::i(log_tag_, std::string("PerSessionKeyValueConfig injected, lite_streams_optimization=") +
                            (config_.lite_streams_optimization ? "true" : "false"));

  rtc::FactoryOptions options;
  options.name = "velk_" + session_id_;
  options.log = GlobalWebrtcLogCallback();
  // Without a pool every stream of the session decodes on one queue.
  const int pool = DecodeQueuePoolSize(trials_.Lookup("WebRTC-LiteStreams-DecodeQueuePool"));
  options.decodeThreads = pool > 0 ? pool : 1;
  if (pool > 0) LogUtils::i(log_tag_, "Decoding queue pool enabled, size=" + std::to_string(pool));
  // Only stored here; CreatePeerConnection applies it to each connection.
  jitter_buffer_ms_ = ForcedPlayoutDelayMs(trials_.Lookup("WebRTC-ForcePlayoutDelay"));
  // Must run before decoder_factory_ is copied below: until then the pointer is null, and the
  // decoder maker would capture that null.
  CreateCodecFactories();
  // With audio off the module stays null, so GetAudioDeviceModule returns null even after a
  // successful Initialize.
  if (config_.audio_enabled) {
    audio_device_module_ = AudioDeviceModule::Create();
    if (audio_device_module_->IsDummy())
      LogUtils::w(log_tag_, "No sound server: the dummy audio device records silence");
  }
  // Streams may outlive this object: the maker holds the decoder factory.
  std::shared_ptr<CustomVideoDecoderFactory> decoders = decoder_factory_;
  options.videoDecoders = [decoders](const std::string& codec) {
    return decoders->CreateVideoDecoder(SdpVideoFormat(codec));
  };

  factory_ = rtc::PeerConnectionFactory::create(options);
  if (!factory_) {
    LogUtils::e(log_tag_, "CreateModularPeerConnectionFactory() returned null");
    return false;
  }
  return true;
}

void PeerConnectionFactory::CreateCodecFactories() {
  if (config_.hardware_decode) {
    // No platform video toolbox here: the software decoders serve.
    LogUtils::w(log_tag_, "Hardware decoding asked for but not available, using software decoders");
  }
  // Shared because the decoder maker passed to the layer holds it too. The encoder factory has one
  // owner and is lent out as a plain pointer.
  decoder_factory_ = std::make_shared<CustomVideoDecoderFactory>(
      session_id_,
      std::make_unique<BuiltinVideoDecoderFactory>(trials_.Lookup("WebRTC-SoftDecodingThread")),
      config_.lite_streams_optimization, config_.shared_decoder_count);
  decoder_factory_->PrintSupportedDecoders();
  encoder_factory_ = std::make_unique<CustomVideoEncoderFactory>(config_.lite_streams_optimization);
  encoder_factory_->PrintSupportedEncoders();
}

std::shared_ptr<rtc::PeerConnection> PeerConnectionFactory::CreatePeerConnection(
    const rtc::Configuration& config, rtc::PeerConnectionObserver* observer) {
  if (!initialized_) {
    LogUtils::e(log_tag_, "CreatePeerConnection() Factory not initialized");
    return nullptr;
  }
  if (!factory_) {
    LogUtils::e(log_tag_, "CreatePeerConnection() peer_connection_factory_ is null");
    return nullptr;
  }
  // The switch leads to this warning only; the configuration below is built the same way with or
  // without it.
  if (config_.stream_optimization) {
    // Stream optimisation would send media unencrypted and without GCM: refused.
    LogUtils::w(log_tag_,
                "Stream optimisation asks to disable DTLS-SRTP and GCM: refused, encryption stays on");
  }
  // Works on a copy, so the caller's configuration stays as it was. A stored -1 keeps the caller's
  // jitter buffer, while 0 or more replaces it.
  rtc::Configuration applied = config;
  if (jitter_buffer_ms_ >= 0) applied.jitterBufferMs = jitter_buffer_ms_;
  rtc::RtcError error;
  std::shared_ptr<rtc::PeerConnection> pc = factory_->createPeerConnection(applied, observer, &error);
  if (!pc) {
    LogUtils::e(log_tag_, "Failed to create PeerConnection");
    return nullptr;
  }
  // The lock covers the list, not the creation above. The stored pointer keeps the connection
  // alive until one of the dispose methods removes it, even if the caller lets go.
  std::lock_guard<std::mutex> lock(mutex_);
  peer_connections_.push_back(pc);
  LogUtils::d(log_tag_, "PeerConnection created, total count: " +
                            std::to_string(peer_connections_.size()));
  return pc;
}

void PeerConnectionFactory::DisposePeerConnection(const std::shared_ptr<rtc::PeerConnection>& pc) {
  if (!pc) return;
  // Runs before the lock is taken, since it can wait up to kDrainBoundMs and would hold up the
  // other users of the list. The result is ignored: the connection is closed even after a timeout.
  DrainMediaTaskQueues();
  std::lock_guard<std::mutex> lock(mutex_);
  LogUtils::d(log_tag_, "DisposePeerConnection");
  pc->close();
  // A connection that is not in the list is still closed above; the erase then removes nothing.
  peer_connections_.erase(std::remove(peer_connections_.begin(), peer_connections_.end(), pc),
                          peer_connections_.end());
  LogUtils::d(log_tag_, "PeerConnection disposed, remaining count: " +
                            std::to_string(peer_connections_.size()));
}

void PeerConnectionFactory::DisposeAllPeerConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  LogUtils::d(log_tag_, "Disposing all PeerConnections, count: " +
                            std::to_string(peer_connections_.size()));
  // All connections are closed before the first reference is dropped. Nothing is drained here;
  // Dispose does that afterwards.
  for (const auto& pc : peer_connections_) pc->close();
  while (!peer_connections_.empty()) peer_connections_.pop_back();
}

bool PeerConnectionFactory::DrainThread(rtc::TaskThread* thread, const std::string& name) {
  if (!thread || !thread->isRunning()) return true;
  // A thread waiting for its own marker task could never run it and would block for the full
  // bound, so this case counts as drained.
  if (thread->isCurrent()) {
    LogUtils::w(log_tag_, "WaitFactoryThreadsDrained: called on " + name + " itself, skip");
    return true;
  }
  // Shared with the posted task: after a timeout this method returns, and a task that runs late
  // still needs a live promise to set.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ran = done->get_future();
  // A refused task will never run, so there is nothing to wait for.
  if (!thread->post([done] { done->set_value(); })) return true;
  if (ran.wait_for(std::chrono::milliseconds(kDrainBoundMs)) != std::future_status::ready) {
    LogUtils::e(log_tag_, "WaitFactoryThreadsDrained: " + name + " did not drain within " +
                              std::to_string(kDrainBoundMs) + " ms, going on");
    return false;
  }
  LogUtils::d(log_tag_, "WaitFactoryThreadsDrained: " + name + " drained");
  return true;
}

bool PeerConnectionFactory::DrainMediaTaskQueues() {
  if (!factory_) return true;
  if (factory_->drainDecodeThreads(kDrainBoundMs)) return true;
  LogUtils::e(log_tag_, "DrainMediaTaskQueues: decoding queues did not drain within " +
                            std::to_string(kDrainBoundMs) + " ms, going on");
  return false;
}

bool PeerConnectionFactory::WaitFactoryThreadsDrained() {
  LogUtils::d(log_tag_, "WaitFactoryThreadsDrained: begin");
  bool drained = DrainThread(SignalingThread(), "signaling");
  // DrainThread stands before the && so that the worker is waited for even if the signalling
  // thread timed out. With both stuck, the two waits add up to about 6 seconds.
  drained = DrainThread(worker_thread_.get(), "worker") && drained;
  LogUtils::d(log_tag_, "WaitFactoryThreadsDrained: end");
  return drained;
}

// The thread belongs to the layer factory, so this is null before Initialize and after Dispose;
// DrainThread accepts null.
rtc::TaskThread* PeerConnectionFactory::SignalingThread() const {
  return factory_ ? &factory_->signalingThread() : nullptr;
}

size_t PeerConnectionFactory::PeerConnectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peer_connections_.size();
}

void PeerConnectionFactory::Dispose() {
  if (!initialized_) return;
  LogUtils::d(log_tag_, "Disposing PeerConnectionFactory");
  DisposeAllPeerConnections();
  LogUtils::d(log_tag_, "Dispose: peer connections closed, waiting for factory threads to drain");
  // Both waits need factory_: the decode queues and the signalling thread are reached through it,
  // and after the reset below they would be skipped as already drained.
  DrainMediaTaskQueues();
  WaitFactoryThreadsDrained();
  // The layer's threads end with the last connection that holds them.
  factory_.reset();
  audio_device_module_.reset();
  if (worker_thread_) worker_thread_->stop();
  worker_thread_.reset();
  initialized_ = false;
  LogUtils::d(log_tag_, "PeerConnectionFactory disposed, session: " + session_id_);
}

}  // namespace velksdk
