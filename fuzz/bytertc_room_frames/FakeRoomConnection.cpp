// Stands in for the room's WebSocket (RoomConnection.cpp is left out of this
// target): a join "opens" a connection that hands its text callback to the fuzz
// target and drops what the room sends.
#include "FakeRoomConnection.h"

namespace bytertc {

namespace {

class FakeRoomConnection : public RoomConnection {
 public:
  void send(std::string) override {}
  void close() override {}
};

}  // namespace

RoomConnection::OnText& fuzzRoomFrames() {
  static RoomConnection::OnText frames;
  return frames;
}

std::shared_ptr<RoomConnection> RoomConnection::open(const std::string&, OnText onText, OnClosed) {
  fuzzRoomFrames() = std::move(onText);
  return std::make_shared<FakeRoomConnection>();
}

std::string roomEndpoint() { return "ws://127.0.0.1:9/fuzz"; }

}  // namespace bytertc
