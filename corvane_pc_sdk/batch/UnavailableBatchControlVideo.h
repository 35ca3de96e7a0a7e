#pragma once

#include "corvane/BatchControlVideo.h"

#include <memory>
#include <string>

namespace rtc {
class TaskThread;
}

namespace corvane {

// What the engine hands out for a batch route whose back-end this build does
// not have yet: every start is refused, on the object's own thread, with -1
// and "No batch preview back-end for stream type N"; it serves no pad.
class UnavailableBatchControlVideo : public BatchControlVideo {
 public:
  // appId: the engine's, which the router is to be made with.
  explicit UnavailableBatchControlVideo(int streamType, std::string appId = std::string());
  ~UnavailableBatchControlVideo() override;

  int streamType() const { return streamType_; }
  const std::string& appId() const { return appId_; }
  std::string message() const;

  using BatchControlVideo::stop;
  using BatchControlVideo::subscribe;
  void start(const BatchPhoneConfig& config) override;
  void stop(const std::string&) override {}
  void stop(const std::vector<std::string>&) override {}
  void stopAll() override {}
  bool contains(const std::string&) override { return false; }
  void subscribe(const std::string&) override {}
  void unsubscribe(const std::string&) override {}
  void setVideoSink(const std::string&, VideoRenderSink*) override {}
  void setBatchControlObserver(BatchControlObserver* observer) override;

 private:
  const int streamType_;
  const std::string appId_;
  BatchControlObserver* observer_ = nullptr;  // thread_ only
  std::unique_ptr<rtc::TaskThread> thread_;
};

}  // namespace corvane
