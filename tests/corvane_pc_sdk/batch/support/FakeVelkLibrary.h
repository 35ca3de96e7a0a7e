#pragma once

#include "batch/velk/VelkBatchLibrary.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::test {

// An I420 picture of one colour, labelled with a pad as its stream id.
struct FakeVelkFrame {
  FakeVelkFrame(const std::string& pad, int width, int height, uint8_t y, uint8_t u, uint8_t v);
  VelkVideoFrameHandle handle() { return reinterpret_cast<VelkVideoFrameHandle>(this); }

  std::string pad;
  std::vector<uint8_t> planeY, planeU, planeV;
  VelkVideoFrameBuffer buffer{};
  std::atomic<int> references{0};  // add_ref minus release
};

// Stands in for the cloud-rendering library: records every call the batch
// makes and lets the test play the library's events and frames. The C-style
// table reaches the one instance, so a test uses one at a time (reset()).
class FakeVelkLibrary {
 public:
  struct Session {
    VelkSessionConfig config{};
    bool destroyed = false;
    VelkSessionObserver observer{};
    bool hasObserver = false;
    VelkVideoFrameObserver frameObserver{};
    bool hasFrameObserver = false;
    std::vector<std::vector<std::string>> accesses;
    std::vector<std::vector<std::string>> switches;
    std::vector<std::vector<std::string>> pauses;
    std::vector<std::vector<std::string>> resumes;
  };

  static FakeVelkLibrary& instance();
  static const VelkBatchLibrary& table();

  void reset();
  void setInitResult(int result);
  void setCreateFails(bool fails);

  // The sessions made so far, in creation order.
  std::vector<Session> sessions();
  std::vector<VelkSessionHandle> handles();
  std::vector<std::string> calls();
  int initCount();

  // Plays an event as the library's thread would: false without an observer.
  bool emitEvent(VelkSessionHandle session, VelkSessionEvent event, const char* data = "");
  // Hands a decoded frame to the session's frame observer: false without one.
  bool deliverFrame(VelkSessionHandle session, FakeVelkFrame& frame);

 private:
  struct SessionState {
    Session record;
    std::shared_ptr<std::mutex> callbackMutex = std::make_shared<std::mutex>();
  };
  SessionState* find(VelkSessionHandle session);
  // Holds the session's callback lock, lets step read or change its record
  // under the library's lock, then runs what step returned (false when nothing).
  bool withCallbacksHeld(VelkSessionHandle session, const std::function<std::function<void()>(Session&)>& step);

  static VelkClientHandle clientGetInstance();
  static void clientPrepare(VelkClientHandle, bool);
  static VelkErrorCode clientInit(VelkClientHandle, const VelkConfig* config);
  static VelkSessionHandle clientCreateSession(VelkClientHandle, const VelkSessionConfig* config);
  static void clientDestroySession(VelkClientHandle, VelkSessionHandle session);
  static void accessMultiStream(VelkSessionHandle session, const char** ids, int count);
  static void switchStreaming(VelkSessionHandle session, const char** ids, int count);
  static void pauseStreaming(VelkSessionHandle session, const char* media, const char** ids, int count);
  static void resumeStreaming(VelkSessionHandle session, const char* media, const char** ids, int count);
  static void setObserver(VelkSessionHandle session, const VelkSessionObserver* observer);
  static void setFrameObserver(VelkSessionHandle session, const VelkVideoFrameObserver* observer);
  static bool getRequestId(VelkSessionHandle session, char* buffer, int size);
  static const char* eventToString(int event);
  static void frameAddRef(VelkVideoFrameHandle frame);
  static void frameRelease(VelkVideoFrameHandle frame);
  static const VelkVideoFrameBuffer* frameGetBuffer(VelkVideoFrameHandle frame);

  std::mutex mutex_;
  std::map<uintptr_t, SessionState> sessions_;
  uintptr_t nextHandle_ = 1;
  int initResult_ = 0;
  int initCount_ = 0;
  bool createFails_ = false;
  std::vector<std::string> calls_;
};

}  // namespace corvane::test
