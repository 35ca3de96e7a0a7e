#pragma once

#include "EmulatorRun.h"
#include "ManualTime.h"
#include "RecordingObserver.h"
#include "ScriptedSession.h"
#include "client/PhoneClientImpl.h"
#include "core/http/AsyncCurlClient.h"

#include <rtc/TaskThread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace corvane::fakes {

// One phone client against the emulator's SDK host, with its own signalling
// thread, HTTP client and manual clocks, and scripted sessions for every
// stream type.
class ClientRig {
 public:
  static constexpr const char* kToken = "session-token-20001";

  explicit ClientRig(EmulatorRun& emulator);
  ~ClientRig();

  PhoneConfig config(const std::string& padCode, const std::string& eventUid) const;
  std::unique_ptr<PhoneClientImpl> makeClient();
  // Runs everything posted to the signalling thread so far.
  void drain() { signaling_->blockingCall([] {}); }

  // Sessions the factory made, in order.
  std::vector<std::shared_ptr<ScriptedSession>> sessions() const;
  std::shared_ptr<ScriptedSession> waitForSession(size_t index, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Until no request of the rig's HTTP client is queued or running.
  bool waitForHttpIdle(std::chrono::milliseconds limit = std::chrono::seconds(20));

  EmulatorRun& emulator;
  ManualTime time;
  RecordingObserver observer;
  std::function<void(ScriptedSession&)> prepare;  // runs on each new session before the client sees it
  std::function<bool(const std::string&, int)> eventSyncMaster;  // group control's answer, none by default
  rtc::TaskThread* signaling() const { return signaling_.get(); }
  AsyncCurlClient& http() { return *http_; }

 private:
  std::unique_ptr<rtc::TaskThread> signaling_;
  std::unique_ptr<AsyncCurlClient> http_;
  mutable std::mutex mutex_;
  std::condition_variable made_;
  std::vector<std::shared_ptr<ScriptedSession>> sessions_;
};

}  // namespace corvane::fakes
