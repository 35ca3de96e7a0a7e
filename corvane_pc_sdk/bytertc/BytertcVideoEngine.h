#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "bytertc/BytertcRoomEngine.h"
#include "bytertc/RTCVideo.h"
#include "bytertc/VideoEngineObserver.h"
#include "bytertc/VideoSinkBytertc.h"
#include "corvane/VideoRenderSink.h"
#include "rtc/TaskThread.h"

namespace corvane {

// One framework engine and the thread every call on it runs on. Operations
// either post to that thread or run there while the caller waits.
class BytertcVideoEngine : public bytertc::IRTCVideoEventHandler,
                           public std::enable_shared_from_this<BytertcVideoEngine> {
 public:
  BytertcVideoEngine(std::string appId, int index, int capacity = 20, std::string runtimeParameters = {});
  ~BytertcVideoEngine() override;

  BytertcVideoEngine(const BytertcVideoEngine&) = delete;
  BytertcVideoEngine& operator=(const BytertcVideoEngine&) = delete;

  int index() const { return index_; }

  bool isFull();
  bool isEmpty();
  bool isExist(const std::string& id);
  void add(const std::string& id);
  void remove(const std::string& id);

  std::shared_ptr<BytertcRoomEngine> createRoomEngine(const std::string& userId, const std::string& roomId,
                                                      const std::string& token);
  void removeRoomEngine(const std::string& roomId);

  void setVideoEngineObserver(const std::string& key, VideoEngineObserver* observer);
  void setRuntimeParameters(const std::string& json);

  void setRemoteVideoSink(const std::string& userId, const std::string& roomId, VideoRenderSink* sink);
  void setPublicVideoSink(const std::string& streamId, VideoRenderSink* sink);
  void subscribePublic(const std::string& streamId);
  void unsubscribePublic(const std::string& streamId);
  void resetPublicFirstFrameGate(const std::string& streamId);

  // The framework's cameras and microphones, and its local capture.
  void startVideoCapture(int cameraIndex);
  void stopVideoCapture();
  int getCameraCount();
  bool getCameraInfo(int index, std::string& name, std::string& id);
  void startAudioCapture(int microphoneIndex);
  void startAudioCaptureByDeviceId(const std::string& id);
  void stopAudioCapture();
  int getMicrophoneCount();
  bool getMicrophoneInfo(int index, std::string& name, std::string& id);

  // Tears the framework engine, its rooms and sinks down on the engine's
  // thread and waits; the wrapper stays, without a framework engine.
  static void destroy(const std::shared_ptr<BytertcVideoEngine>& engine);

  // Framework events.
  void onConnectionStateChanged(bytertc::ConnectionState state) override;
  void onAudioDeviceStateChanged(const char*, bytertc::RTCAudioDeviceType, bytertc::MediaDeviceState,
                                 bytertc::MediaDeviceError) override {}
  void onVideoDeviceStateChanged(const char*, bytertc::RTCVideoDeviceType, bytertc::MediaDeviceState,
                                 bytertc::MediaDeviceError) override {}
  void onCreateRoomStateChanged(const char* roomId, int code) override;
  void onPlayPublicStreamResult(const char* streamId, bytertc::PublicStreamErrorCode code) override;
  void onFirstPublicStreamVideoFrameDecoded(const char* streamId, const bytertc::VideoFrameInfo& info) override;
  void onLocalVideoSizeChanged(bytertc::StreamIndex index, const bytertc::VideoFrameInfo& info) override;
  void onFirstRemoteVideoFrameDecoded(const bytertc::RemoteStreamKey& key,
                                      const bytertc::VideoFrameInfo& info) override;

  // For the rooms and tests: whether the framework engine exists (blocking).
  bool hasFrameworkEngine();
  // The framework engine, or null; only on the engine's thread.
  bytertc::IRTCVideo* frameworkEngine() const { return framework_; }
  const std::shared_ptr<rtc::TaskThread>& thread() const { return thread_; }

 private:
  template <class F>
  void post(F&& task);
  void createFrameworkEngine();
  void teardown();
  std::shared_ptr<VideoSinkBytertc> sinkFor(const std::string& id);
  // On the engine thread.
  void startCamera(int cameraIndex);
  void stopCamera();
  void startMicrophone(int microphoneIndex);
  void startMicrophoneById(const std::string& id);
  // Null without a framework engine or device manager.
  bytertc::IDeviceCollection* cameraList();
  bytertc::IDeviceCollection* microphoneList();

  const int index_;
  const int capacity_;
  std::set<std::string> streamIds_;
  const std::string appId_;
  const std::string runtimeParameters_;
  bytertc::IRTCVideo* framework_ = nullptr;
  std::unordered_map<std::string, VideoEngineObserver*> observers_;
  std::unordered_map<std::string, std::shared_ptr<BytertcRoomEngine>> rooms_;
  bool cameraStarted_ = false;
  bool microphoneStarted_ = false;
  std::shared_ptr<rtc::TaskThread> thread_;
  std::unordered_map<std::string, std::shared_ptr<VideoSinkBytertc>> frameSinks_;
};

// The largest even-sided 3:4 portrait rectangle inside width x height.
void GetMaxCropRect(int width, int height, int& cropWidth, int& cropHeight);

}  // namespace corvane
