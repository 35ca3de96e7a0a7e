#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace corvane {

// Operations the phone client calls on particular back-ends beyond PhoneSession.
// A back-end offers them by also deriving from the interface; the client finds
// it by dynamic_cast, so it needs no header of the back-end itself.

// The ByteRTC session: a renewed room token goes into the running room.
class RoomTokenUpdate {
 public:
  virtual ~RoomTokenUpdate() = default;
  virtual void updateToken(const std::string& roomToken) = 0;
};

// The Vorn leg: renewed access information, its first-frame deadline and the
// signalling facts of the monitor report.
class VornLegControl {
 public:
  virtual ~VornLegControl() = default;
  virtual void updateAccessInfo(const std::string& accessInfoBase64) = 0;
  virtual void setFirstFrameTimer(int64_t startWallMs, int64_t startSteadyMs, int64_t timeoutMs) = 0;
  virtual void noteFirstFrameTimerTimeout(int64_t steadyMs) = 0;
  virtual Json::Value signalingDiagnostics() const = 0;
};

}  // namespace corvane
