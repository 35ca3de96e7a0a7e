#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/session/observer_switch.h"
#include "core/session/session_event.h"
#include "velk/velk_session.h"

namespace velksdk {

// Session events to a C observer, until the session switches it off.
class CppSessionObserverWrapper : public Session::Observer, public ObserverSwitch {
 public:
  explicit CppSessionObserverWrapper(const VelkSessionObserver& observer) : c_observer_(observer) {}
  void onEvent(Session::Event event, const char* data) override;
  void onInstanceEvent(const char* instanceId, Session::Event event, const char* data) override;
  void Deactivate() override { active_ = false; }
  // -1 for an event without a C value.
  static VelkSessionEvent convertEvent(Session::Event event);

 private:
  const VelkSessionObserver c_observer_;
  std::atomic<bool> active_{true};
};

// A data channel's callbacks to a C observer; empty members do nothing.
class CDataChannelObserver : public CustomDataChannel::Observer {
 public:
  explicit CDataChannelObserver(const VelkDataChannelObserver& observer) : c_observer_(observer) {}
  void OnConnected(int port) override;
  void OnError(int port, const VelkErrorCode& code, const std::string& message) override;
  void OnMessage(int port, const uint8_t* data, size_t size) override;

 private:
  const VelkDataChannelObserver c_observer_;
};

// What a data-channel handle stands for. The channel holds the adapter weakly:
// this keeps it alive until the handle is closed.
struct VelkDataChannelWrapper {
  std::mutex mutex;  // guards channel against a close during a send
  std::shared_ptr<CustomDataChannel> channel;
  std::shared_ptr<CDataChannelObserver> observer;
  VelkDataChannelObserver c_observer{};
};

}  // namespace velksdk
