/*
 * Builds WebRTC factories, connections and tracks, and controls recording through two parallel
 * sets of audio parts, legacy and Vorn: a device, a gate in front of it and a microphone source
 * fed by the gate. The legacy set and the shared factory are made in the constructor; the Vorn
 * factory and the shards appear on first use. Factories are created on the signalling thread,
 * while mutex_ lets other threads look at the Vorn and shard members. Vorn recording needs the
 * Vorn factory first, because creating it also creates the gate. Once destory has set destroyed_,
 * no further factory is made.
 */
#include "core/media/WebrtcEngine.h"

#include "core/media/AudioInputs.h"
#include "core/media/CameraDevices.h"
#include "core/engine/Log.h"
#include "core/engine/RtcLog.h"

namespace corvane {

WebrtcEngine* WebrtcEngine::getInstance() {
  static WebrtcEngine* engine = new WebrtcEngine();  // lives for the process
  return engine;
}

WebrtcEngine::WebrtcEngine()
    : signaling_(rtc::TaskThread::create("api thread", RtcLog::taskThreadCallback())),
      worker_(rtc::TaskThread::create("worker thread", RtcLog::taskThreadCallback())),
      network_(rtc::TaskThread::create("network thread", RtcLog::taskThreadCallback())),
      shardFactories_(kShardCount),
      shardThreads_(kShardCount) {
  // The threads must run before blockingCall can hand work to one of them. The shard vectors have
  // all 16 slots from the start, so slots are filled in place and references to them stay valid.
  signaling_->start();
  worker_->start();
  network_->start();
  signaling_->blockingCall([this] {
    auto device = std::make_shared<PulseAudioDevice>();
    // A device whose Init fails is not kept: the engine then has no legacy gate, and the legacy
    // recording calls do nothing or return false.
    if (device->Init() == 0) legacyAudioDevice_ = device;
    sharedFactory = createFactory("shared", false);
  });
}

// Prepares the audio side before the factory itself. Device and gate are kept in members, so a
// retry after a failed factory creation reuses them. Failed audio does not stop the factory; it
// just leaves the gate null. The Vorn branch writes vornGate_, which mutex_ guards, so
// ensureVornFactory calls this with the lock held.
std::shared_ptr<rtc::PeerConnectionFactory> WebrtcEngine::createFactory(const std::string& name, bool vorn) {
  if (vorn) {
    if (!vornAudioDevice_) {
      auto device = std::make_shared<PulseAudioDevice>();
      if (device->Init() == 0) vornAudioDevice_ = device;
    }
    if (vornAudioDevice_ && !vornGate_) {
      vornGate_ = std::make_shared<RecordingGateAudioDevice>(vornAudioDevice_);
      // The gate gets a raw pointer; the source is a const member of the engine, and destory
      // unregisters it before dropping the gate.
      vornGate_->RegisterAudioCallback(vornMicrophone_.get());
    }
  } else if (legacyAudioDevice_ && !legacyRecordingGate) {
    legacyRecordingGate = std::make_shared<RecordingGateAudioDevice>(legacyAudioDevice_);
    legacyRecordingGate->RegisterAudioCallback(legacyMicrophone_.get());
  }
  rtc::FactoryOptions options;
  options.name = name;
  options.log = RtcLog::callback();
  std::shared_ptr<rtc::PeerConnectionFactory> factory = rtc::PeerConnectionFactory::create(options);
  if (!factory) error("WebrtcEngine: cannot create the {} factory", name);
  return factory;
}

std::shared_ptr<rtc::PeerConnectionFactory> WebrtcEngine::ensureVornFactory() {
  return signaling_->blockingCall([this]() -> std::shared_ptr<rtc::PeerConnectionFactory> {
    std::lock_guard<std::mutex> lock(mutex_);
    // destroyed_ is checked under the same lock that destory sets it under, so a late call gets
    // null instead of a new factory.
    if (!vornFactory_ && !destroyed_) vornFactory_ = createFactory("vorn", true);
    return vornFactory_;
  }).value_or(nullptr);
}

// Precondition: shard is below kShardCount, which createVornPeerConnection checks before calling.
// A failed creation leaves the slot empty, so the next call tries again.
std::shared_ptr<rtc::PeerConnectionFactory> WebrtcEngine::ensureShardFactory(size_t shard) {
  return signaling_->blockingCall([this, shard]() -> std::shared_ptr<rtc::PeerConnectionFactory> {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& factory = shardFactories_[shard];
    if (!factory && !destroyed_) {
      rtc::FactoryOptions options;
      options.name = "vorn-shard-" + std::to_string(shard);
      options.log = RtcLog::callback();
      options.decodeThreads = 1;
      factory = rtc::PeerConnectionFactory::create(options);
      if (!factory) error("WebrtcEngine: cannot create the factory of shard {}", shard);
    }
    return factory;
  }).value_or(nullptr);
}

// The engine keeps ownership of the thread. After destory a missing one is still created, so the
// result is not null, but it is left unstarted.
rtc::TaskThread* WebrtcEngine::vornTaskThread(size_t shard) {
  if (shard >= kShardCount) return signaling_.get();
  std::lock_guard<std::mutex> lock(mutex_);
  auto& thread = shardThreads_[shard];
  if (!thread) {
    thread = rtc::TaskThread::create("vorn-shard-app-" + std::to_string(shard), RtcLog::taskThreadCallback());
    if (!destroyed_) thread->start();
  }
  return thread.get();
}

std::shared_ptr<rtc::PeerConnection> WebrtcEngine::createPeerConnection(const rtc::Configuration& config,
                                                                        rtc::PeerConnectionObserver* observer,
                                                                        bool useVorn, rtc::RtcError* error) {
  // GStreamer's DTLS elements already share one generated certificate per
  // process, so Vorn connections need no certificate of their own here.
  std::shared_ptr<rtc::PeerConnectionFactory> factory = useVorn ? ensureVornFactory() : signaling_->blockingCall([this] {
    return sharedFactory;
  }).value_or(nullptr);
  if (!factory) {
    if (error) *error = rtc::RtcError::make(rtc::RtcError::Type::kInvalidState, "no factory");
    return nullptr;
  }
  return factory->createPeerConnection(config, observer, error);
}

std::shared_ptr<rtc::PeerConnection> WebrtcEngine::createVornPeerConnection(const rtc::Configuration& config,
                                                                            rtc::PeerConnectionObserver* observer,
                                                                            size_t shard, rtc::RtcError* error) {
  if (shard >= kShardCount) return createPeerConnection(config, observer, true, error);
  std::shared_ptr<rtc::PeerConnectionFactory> factory = ensureShardFactory(shard);
  if (!factory) {
    if (error) *error = rtc::RtcError::make(rtc::RtcError::Type::kInvalidState, "no shard factory");
    return nullptr;
  }
  return factory->createPeerConnection(config, observer, error);
}

std::shared_ptr<LocalVideoTrack> WebrtcEngine::createVideoTrack(const std::string& id,
                                                                std::shared_ptr<VideoTrackSource> source) {
  return signaling_->blockingCall([&]() -> std::shared_ptr<LocalVideoTrack> {
    // sharedFactory takes no part in building the track; it shows here that the engine is still
    // up, since destory resets it on this same thread.
    if (!sharedFactory || !source) return nullptr;
    return std::make_shared<LocalVideoTrack>(id, source);
  }).value_or(nullptr);
}

std::shared_ptr<LocalAudioTrack> WebrtcEngine::createAudioTrack(const std::string& id) {
  return signaling_->blockingCall([&]() -> std::shared_ptr<LocalAudioTrack> {
    if (!sharedFactory) return nullptr;
    return std::make_shared<LocalAudioTrack>(id, legacyMicrophone_->frames());
  }).value_or(nullptr);
}

std::shared_ptr<LocalAudioTrack> WebrtcEngine::createVornAudioTrack(const std::string& id) {
  return signaling_->blockingCall([&]() -> std::shared_ptr<LocalAudioTrack> {
    std::lock_guard<std::mutex> lock(mutex_);
    // ensureVornFactory must have run, for example through createPeerConnection with useVorn;
    // connections on shards 0 to 15 do not create this factory.
    if (!vornFactory_) return nullptr;
    return std::make_shared<LocalAudioTrack>(id, vornMicrophone_->frames());
  }).value_or(nullptr);
}

rtc::PeerConnectionFactory* WebrtcEngine::shardFactory(size_t shard) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shard < kShardCount ? shardFactories_[shard].get() : nullptr;
}

rtc::PeerConnectionFactory* WebrtcEngine::vornFactory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return vornFactory_.get();
}

// Hands out a shared reference taken under the lock, so the recording calls can go on using the
// gate after unlocking even if destory resets the member.
std::shared_ptr<RecordingGateAudioDevice> WebrtcEngine::vornRecordingGate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return vornGate_;
}

void WebrtcEngine::acquireVornRecording() {
  if (auto gate = vornRecordingGate()) gate->acquire();
}

void WebrtcEngine::releaseVornRecording() {
  if (auto gate = vornRecordingGate()) {
    gate->release();
    gate->StopRecording();  // closes the microphone once no hold is left
  }
}

bool WebrtcEngine::startVornRecording() {
  auto gate = vornRecordingGate();
  if (!gate) return false;
  // A second start while recording succeeds without touching the gate, and initialisation is
  // skipped when already done. The device calls report success as 0.
  if (gate->Recording()) return true;
  if (!gate->RecordingIsInitialized() && gate->InitRecording() != 0) return false;
  return gate->StartRecording() == 0;
}

void WebrtcEngine::acquireLegacyRecording() {
  if (auto gate = legacyRecordingGate) gate->acquire();
}

void WebrtcEngine::releaseLegacyRecording() {
  if (auto gate = legacyRecordingGate) {
    gate->release();
    gate->StopRecording();
  }
}

bool WebrtcEngine::startLegacyRecording(int index) {
  auto gate = legacyRecordingGate;
  // Negative indexes are refused before the cast to uint16_t, which would turn -1 into 65535. The
  // device is selected before initialising, so recording starts on the chosen input.
  if (!gate || index < 0) return false;
  DeviceInfo entry;
  if (!AudioInputs::readAudioInput(*gate, index, entry)) return false;
  if (gate->selectRecordingDevice(static_cast<uint16_t>(index), entry.id.empty() ? entry.name : entry.id) != 0)
    return false;
  if (!gate->RecordingIsInitialized() && gate->InitRecording() != 0) return false;
  return gate->Recording() || gate->StartRecording() == 0;
}

bool WebrtcEngine::setVornRecordingDevice(const std::string& uniqueId) { return selectRecordingDevice(uniqueId, true); }

bool WebrtcEngine::setVornRecordingDevice(int index) {
  auto gate = vornRecordingGate();
  if (!gate || index < 0) return false;
  DeviceInfo entry;
  if (gate->RecordingDevices() <= index || !AudioInputs::readAudioInput(*gate, index, entry)) return false;
  return gate->selectRecordingDevice(static_cast<uint16_t>(index), entry.id.empty() ? entry.name : entry.id) == 0;
}

// Scans the inputs for the first match and selects it. With an id given, an entry matches on its
// id, or on its name when its own id is empty; an empty uniqueId looks for the default input's
// name instead. For entries {id "a1", name "Mic"} and {id "", name "Line"}, "a1" picks index 0 and
// "Line" index 1, while "Mic" finds nothing. Entries that cannot be read are skipped.
bool WebrtcEngine::selectRecordingDevice(const std::string& uniqueId, bool vorn) {
  std::shared_ptr<PulseAudioDevice> device;
  std::shared_ptr<RecordingGateAudioDevice> gate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    device = vorn ? vornAudioDevice_ : legacyAudioDevice_;
    gate = vorn ? vornGate_ : legacyRecordingGate;
  }
  if (!device) return false;
  std::string defaultName;
  if (uniqueId.empty()) {
    defaultName = AudioInputs::defaultInputName();
    if (defaultName.empty()) return false;
  }
  const int count = device->RecordingDevices();
  for (int index = 0; index < count; ++index) {
    DeviceInfo entry;
    if (!AudioInputs::readAudioInput(*device, index, entry)) continue;
    const std::string key = entry.id.empty() ? entry.name : entry.id;
    if (uniqueId.empty() ? entry.name != defaultName : key != uniqueId) continue;
    if (gate) return gate->selectRecordingDevice(static_cast<uint16_t>(index), key) == 0;
    // Without a gate the device is switched directly, so a running or prepared recording is
    // stopped first; nothing here starts it again.
    if ((device->RecordingIsInitialized() || device->Recording()) && device->StopRecording() != 0) return false;
    return device->SetRecordingDevice(static_cast<uint16_t>(index)) == 0;
  }
  warn("Recording input unavailable (vorn={}, default={})", vorn, uniqueId.empty());
  return false;
}

std::vector<DeviceInfo> WebrtcEngine::GetVideoDeviceList() {
  auto devices = MacListVideoCaptureDevices();
  debug("WebrtcEngine::GetVideoDeviceList (mac): {} devices\n", devices.size());
  return devices;
}

std::vector<DeviceInfo> WebrtcEngine::GetAudioDeviceList() { return AudioInputs::readAudioInputs(legacyAudioDevice_.get()); }

std::vector<DeviceInfo> WebrtcEngine::EnumerateAudioInputDevices() {
  PulseAudioDevice device;
  if (device.Init() != 0) return {};
  auto inputs = AudioInputs::readAudioInputs(&device);
  device.Terminate();
  return inputs;
}

void WebrtcEngine::stopDevice(const std::shared_ptr<PulseAudioDevice>& device) {
  if (!device) return;
  device->StopPlayout();
  device->StopRecording();
  device->Terminate();
}

void WebrtcEngine::destory() {
  signaling_->blockingCall([this] {
    std::vector<std::shared_ptr<rtc::PeerConnectionFactory>> released;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      destroyed_ = true;
      for (auto it = shardFactories_.rbegin(); it != shardFactories_.rend(); ++it) released.push_back(std::move(*it));
      released.push_back(std::move(vornFactory_));
      if (vornGate_) vornGate_->RegisterAudioCallback(nullptr);
      vornGate_.reset();
    }
    released.clear();  // factories go outside the lock: their threads join
    // Both gates are detached from their microphone sources and dropped before the devices beneath
    // them are stopped and terminated.
    if (legacyRecordingGate) legacyRecordingGate->RegisterAudioCallback(nullptr);
    legacyRecordingGate.reset();
    stopDevice(vornAudioDevice_);
    vornAudioDevice_.reset();
    stopDevice(legacyAudioDevice_);
    legacyAudioDevice_.reset();
    sharedFactory.reset();
  });
  // Nothing may run on the engine's threads after this, so the process ends
  // with none of them left.
  std::vector<rtc::TaskThread*> shardThreads;
  {
    // The pointers are copied so that stop runs without mutex_, which a task still running on a
    // shard thread may need. The thread objects stay in shardThreads_, so pointers handed out
    // earlier remain valid.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& thread : shardThreads_)
      if (thread) shardThreads.push_back(thread.get());
  }
  for (rtc::TaskThread* thread : shardThreads) thread->stop();
  network_->stop();
  worker_->stop();
  signaling_->stop();
}

}  // namespace corvane
