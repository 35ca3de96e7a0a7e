// A frame of the room endpoint as a joined ByteRTC room takes it from its
// connection, with its events raised to a handler that reads them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "EngineMedia.h"
#include "FakeRoomConnection.h"
#include "RtcRoom.h"
#include "rtc/TaskThread.h"

namespace {

class ReadingHandler : public bytertc::IRTCRoomEventHandler {
 public:
  void onRoomStateChanged(const char* room, const char* uid, int state, const char* extra) override {
    seen_ += std::strlen(room) + std::strlen(uid) + std::strlen(extra) + size_t(state);
  }
  void onUserJoined(const bytertc::UserInfo& user, int) override { seen_ += std::strlen(user.uid); }
  void onUserLeave(const char* uid, bytertc::UserOfflineReason) override { seen_ += std::strlen(uid); }
  void onUserPublishStream(const char* uid, bytertc::MediaStreamType type) override {
    seen_ += std::strlen(uid) + size_t(type);
  }
  void onRoomMessageReceived(const char* uid, const char* message) override {
    seen_ += std::strlen(uid) + std::strlen(message);
  }
  void onUserMessageReceived(const char* uid, const char* message) override {
    seen_ += std::strlen(uid) + std::strlen(message);
  }
  void onUserMessageSendResult(int64_t id, int error) override { seen_ += size_t(id + error); }
  void onRoomMessageSendResult(int64_t id, int error) override { seen_ += size_t(id + error); }
  void onNetworkQuality(const bytertc::NetworkQualityStats& local, const bytertc::NetworkQualityStats* remote,
                        int count) override {
    for (int i = 0; i < count; ++i) seen_ += size_t(remote[i].rtt + local.rtt);
  }

 private:
  size_t seen_ = 0;
};

struct Room {
  std::shared_ptr<rtc::TaskThread> events = std::make_shared<rtc::TaskThread>("ByteRoomFuzz");
  ReadingHandler handler;
  bytertc::RtcRoom* room = nullptr;
};

Room& joined() {
  static Room* made = [] {
    auto* r = new Room;  // lives as long as the process, like the program's room
    r->events->start();
    auto media = std::make_shared<bytertc::EngineMedia>(nullptr, r->events);
    r->room = new bytertc::RtcRoom("room-EMU0001", r->events, media);  // ends by destroy(), never called
    r->room->setRTCRoomEventHandler(&r->handler);
    bytertc::UserInfo user;
    user.uid = "client-1";
    r->room->joinRoom("token", user, bytertc::RTCRoomConfig());
    return r;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  joined();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Room& r = joined();
  bytertc::fuzzRoomFrames()(std::string(reinterpret_cast<const char*>(data), size));
  r.events->blockingCall([] {});  // every event the frame raised has been handled
  return 0;
}
