#pragma once

#include <functional>
#include <memory>
#include <string>

namespace bytertc {

// One WebSocket to the room endpoint, on a thread of its own. Frames are JSON
// texts; received ones and the end of the connection are reported on that
// thread. Sends made before the connection is up wait for it.
class RoomConnection {
 public:
  using OnText = std::function<void(const std::string&)>;
  using OnClosed = std::function<void(const std::string& reason)>;

  // url: ws://host:port/path (the endpoint is reached on plain TCP).
  static std::shared_ptr<RoomConnection> open(const std::string& url, OnText onText, OnClosed onClosed);
  virtual ~RoomConnection() = default;
  virtual void send(std::string text) = 0;
  // Ends the connection and joins its thread; no report follows.
  virtual void close() = 0;
};

// The endpoint rooms join; empty when none is configured.
std::string roomEndpoint();

}  // namespace bytertc
