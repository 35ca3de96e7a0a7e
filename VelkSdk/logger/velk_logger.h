#pragma once

namespace velksdk {

// Receiver of every log line of the library. Implementations get tag and
// message exactly as the caller passed them and add time stamp and level.
class VelkLogger {
 public:
  virtual ~VelkLogger() = default;
  virtual void t(const char* tag, const char* message) = 0;
  virtual void d(const char* tag, const char* message) = 0;
  virtual void i(const char* tag, const char* message) = 0;
  virtual void w(const char* tag, const char* message) = 0;
  virtual void e(const char* tag, const char* message) = 0;
};

}  // namespace velksdk
