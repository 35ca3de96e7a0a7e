#pragma once

#include <string>

namespace corvane {

// What a Websocket reports, on the thread its owner's poster chooses. Owners
// never delete through this interface.
class WebsocketMessageObserver {
 public:
  virtual void OnOpen() = 0;
  virtual void OnMessage(const std::string& message) = 0;
  virtual void OnClose() = 0;
  virtual void OnFail() = 0;

 protected:
  ~WebsocketMessageObserver() = default;
};

}  // namespace corvane
