#pragma once

#include "client/PhoneSession.h"
#include "corvane/BatchControlVideo.h"
#include "corvane/PhoneConfig.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rtc {
class TaskThread;
}

namespace corvane {

class AsyncCurlClient;

namespace p2p_batch {
struct Outcome;
}

// The peer-to-peer route of the batch preview: one peer-to-peer client per pad,
// the room credentials of all of them from one batch token request, frames from
// each client straight to the caller's sink.
//
// clients_ and observer_ live on the batch thread "batch_control_video_thread";
// the clients themselves are driven on their own thread (the SDK's signalling
// thread), to which start, stop and the video switch are posted in order. A
// request in flight shares the clients it was sent for, and its reply applies
// an item only to the very client it was sent for.
class BatchControlSessionWebrtcImpl : public BatchControlVideo {
 public:
  using ClientFactory = std::function<std::shared_ptr<PhoneSession>(const PhoneConfig&)>;
  struct Deps {
    AsyncCurlClient* http = nullptr;               // null: the SDK's client
    std::function<std::string()> sdkHost;          // empty: ConfigUtil's host
    ClientFactory makeClient;                      // empty: WebrtcClient
    rtc::TaskThread* clientThread = nullptr;       // null: the WebRTC signalling thread
    std::function<void(int)> setGroupStreamType;   // empty: group control
  };

  BatchControlSessionWebrtcImpl();
  explicit BatchControlSessionWebrtcImpl(Deps deps);
  ~BatchControlSessionWebrtcImpl() override;

  using BatchControlVideo::stop;
  void start(const BatchPhoneConfig& config) override;
  void stop(const std::string& pad) override;
  void stop(const std::vector<std::string>& pads) override;
  void stopAll() override;
  bool contains(const std::string& pad) override;
  void subscribe(const std::string& pad) override;
  void unsubscribe(const std::string& pad) override;
  void subscribe(const std::vector<std::string>& pads) override;
  void setVideoSink(const std::string& pad, VideoRenderSink* sink) override;
  void setOverlaySink(const std::string& pad, VideoRenderSink* sink) override;
  void setBatchControlObserver(BatchControlObserver* observer) override;
  // Nothing calls it; the route has no public streams.
  void setPublicSink(const std::string&) {}

 private:
  using Clients = std::map<std::string, std::shared_ptr<PhoneSession>>;

  void handleStart(const BatchPhoneConfig& config);
  void reqBatchStart(const BatchPhoneConfig& config);
  void onReply(const BatchPhoneConfig& config, const Clients& sent, const p2p_batch::Outcome& outcome);
  void report(uint64_t requestId, int code, const std::string& message, const std::vector<std::string>& pads);
  void stopClient(std::shared_ptr<PhoneSession> client);
  void enableVideo(const std::string& pad, bool on);
  // Runs use on the pad's client, on the batch thread while the caller waits; nothing without a client.
  void onClient(const std::string& pad, const std::function<void(PhoneSession&)>& use);
  rtc::TaskThread* clientThread();

  Deps deps_;
  std::unique_ptr<rtc::TaskThread> thread_;
  long long lifecycleToken_ = 0;
  Clients clients_;                           // thread_ only
  BatchControlObserver* observer_ = nullptr;  // thread_ only
};

}  // namespace corvane
