/*
 * Wires phone clients to the emulator, a manual clock and scripted sessions, so that a test
 * controls what the client talks to. The factory given to each client stores the session it makes
 * under mutex_ and signals made_, which is what waitForSession waits on. A client receives plain
 * pointers to the rig's thread, clock and HTTP client, and its factory captures the rig, so it
 * must be gone before the rig is.
 */
#include "ClientRig.h"

#include "core/engine/ConfigUtil.h"

#include <future>
#include <thread>

namespace corvane::fakes {

ClientRig::ClientRig(EmulatorRun& emulatorRun)
    : emulator(emulatorRun), signaling_(rtc::TaskThread::create("api thread")),
      http_(std::make_unique<AsyncCurlClient>()) {
  signaling_->start();
  // The emulator must have been started by now, because address() reads what its start parsed.
  ConfigUtil::instance()->setSdkHost(emulator.address("sdkHttp"));
  ConfigUtil::instance()->setMonitorHost(emulator.address("eventHttp"));
}

ClientRig::~ClientRig() {
  // Tasks already posted run here, while the members they may use still exist.
  drain();
  signaling_->stop();
}

PhoneConfig ClientRig::config(const std::string& padCode, const std::string& eventUid) const {
  PhoneConfig config;
  config.padCode = padCode;
  config.userId = "20001";
  config.token = kToken;
  config.uuid = "machine-1";
  config.eventUid = eventUid;
  config.resolution = 12;
  config.frameRate = 8;
  config.bitrate = 1;
  config.expireTime = 86400;
  return config;
}

std::unique_ptr<PhoneClientImpl> ClientRig::makeClient() {
  PhoneClientDeps deps;
  deps.signalingThread = signaling_.get();
  deps.time = &time;
  deps.http = http_.get();
  // The draw is constant, so whatever the client derives from it repeats from run to run.
  deps.draw = [] { return 0.5f; };
  deps.isEventSyncMaster = eventSyncMaster;
  for (int type = 1; type <= 4; ++type)
    deps.sessions.set(type, [this, type](const PhoneConfig& config) {
      auto session = std::make_shared<ScriptedSession>(type);
      session->madeWith = config;
      // Runs before the lock is taken, so the hook may call sessions(), and before waitForSession
      // can hand the session out.
      if (prepare) prepare(*session);
      std::lock_guard<std::mutex> lock(mutex_);
      sessions_.push_back(session);
      made_.notify_all();
      return std::shared_ptr<PhoneSession>(session);
    });
  return std::make_unique<PhoneClientImpl>(std::move(deps));
}

std::vector<std::shared_ptr<ScriptedSession>> ClientRig::sessions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_;
}

std::shared_ptr<ScriptedSession> ClientRig::waitForSession(size_t index, std::chrono::milliseconds limit) {
  std::shared_ptr<ScriptedSession> session;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The index counts from zero: index 1 needs two sessions made.
    if (!made_.wait_for(lock, limit, [&] { return sessions_.size() > index; })) return nullptr;
    session = sessions_[index];
  }
  drain();  // the reply handling that made it has finished wiring it
  return session;
}

bool ClientRig::waitForHttpIdle(std::chrono::milliseconds limit) {
  drain();  // requests still to be sent by posted tasks go out first
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto stats = http_->getStats();
    if (stats.queued == 0 && stats.active == 0) {
      // A reply is handed to the signalling thread just after it leaves the
      // counts; one more request through the same loop comes back after it.
      auto done = std::make_shared<std::promise<void>>();
      // The callback shares the promise, so a reply that comes after the wait below has timed out
      // still has one to set.
      auto arrived = done->get_future();
      http_->get(emulator.address("control") + "/addresses", {},
                 [done](bool, unsigned, const std::string&) { done->set_value(); }, 0, signaling_.get());
      // The same deadline covers the polling and this extra request.
      if (arrived.wait_until(deadline) != std::future_status::ready) return false;
      drain();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling interval
  }
  return false;
}

}  // namespace corvane::fakes
