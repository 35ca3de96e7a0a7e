#pragma once

#include "core/http/Websocket.h"
#include "core/http/WebsocketMessageObserver.h"

#include <memory>
#include <string>

namespace corvane {

// The signalling socket of a peer-to-peer group. Its events come through the
// poster (the group thread); incoming frames are not read. Never reconnects.
class GroupSignalling final : public WebsocketMessageObserver {
 public:
  // Connects at once; the address is never logged (its path is the room token).
  GroupSignalling(const std::string& url, Websocket::Poster poster);
  // Detaches itself and ends the connection with the normal closure.
  ~GroupSignalling();

  void send(const std::string& text);
  void close();
  bool isOpen() const;

  void OnOpen() override;
  void OnMessage(const std::string& message) override;
  void OnClose() override;
  void OnFail() override;

 private:
  std::unique_ptr<Websocket> socket_;
};

}  // namespace corvane
