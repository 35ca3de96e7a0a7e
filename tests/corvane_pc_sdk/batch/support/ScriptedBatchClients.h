#pragma once

#include "batch/p2p/BatchControlSessionWebrtcImpl.h"
#include "rtc/TaskThread.h"
#include "support/ScriptedSession.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::test {

// Stands in for the peer-to-peer clients of a batch: every client it makes is
// a scripted session, kept per pad in order of making, driven on a thread of
// the test's own. Records the group control stream types too.
class ScriptedBatchClients {
 public:
  ScriptedBatchClients() : thread_(rtc::TaskThread::create("test_client_thread")) { thread_->start(); }
  ~ScriptedBatchClients() { thread_->stop(); }

  BatchControlSessionWebrtcImpl::Deps deps(const std::string& sdkHost) {
    BatchControlSessionWebrtcImpl::Deps deps;
    deps.sdkHost = [sdkHost] { return sdkHost; };
    deps.clientThread = thread_.get();
    deps.makeClient = [this](const PhoneConfig& config) -> std::shared_ptr<PhoneSession> {
      auto session = std::make_shared<fakes::ScriptedSession>(2);
      session->madeWith = config;
      std::lock_guard<std::mutex> lock(mutex_);
      made_[config.padCode].push_back(session);
      return session;
    };
    deps.setGroupStreamType = [this](int type) {
      std::lock_guard<std::mutex> lock(mutex_);
      groupStreamTypes_.push_back(type);
    };
    return deps;
  }

  std::vector<std::shared_ptr<fakes::ScriptedSession>> made(const std::string& pad) {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_[pad];
  }
  std::shared_ptr<fakes::ScriptedSession> first(const std::string& pad) {
    auto all = made(pad);
    return all.empty() ? nullptr : all.front();
  }
  std::vector<int> groupStreamTypes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return groupStreamTypes_;
  }
  // Everything posted to the clients so far has run.
  void drain() { thread_->blockingCall([] {}); }

 private:
  std::unique_ptr<rtc::TaskThread> thread_;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::shared_ptr<fakes::ScriptedSession>>> made_;
  std::vector<int> groupStreamTypes_;
};

}  // namespace corvane::test
