#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "corvane/BatchControlVideo.h"

// A batch video that writes every call to a journal ("sink A proxy", "sink A null",
// "observer set", ...), keeps the sinks it was given like the SDK does and, when
// destroyed, touches each of them once: a proxy deleted too early shows up there.
class ScriptedBatchVideo : public corvane::BatchControlVideo {
 public:
  explicit ScriptedBatchVideo(std::shared_ptr<QStringList> journal) : journal_(std::move(journal)) {}
  ~ScriptedBatchVideo() override {
    for (auto& [pod, sink] : sinks) if (sink) sink->preferDropFrame();
    for (auto& [pod, sink] : overlays) if (sink) sink->preferDropFrame();
    add("deleted");
  }

  void start(const corvane::BatchPhoneConfig& config) override {
    lastConfig = config;
    add("start");
  }
  void stop(const std::string& pad) override { add("stop " + pad); }
  void stop(const std::vector<std::string>& pads) override { add("stop " + join(pads)); }
  void stopAll() override { add("stopAll"); }
  bool contains(const std::string& pad) override { return legs.count(pad) > 0; }
  int64_t lastFrameMs(const std::string& pad) override {
    auto it = legs.find(pad);
    return it == legs.end() ? 0 : it->second;
  }
  void subscribe(const std::string& pad) override { add("subscribe " + pad); }
  void unsubscribe(const std::string& pad) override { add("unsubscribe " + pad); }
  void subscribe(const std::vector<std::string>& pads) override { add("subscribe " + join(pads)); }
  bool refresh(const std::vector<std::string>& pads) override {
    add("refresh " + join(pads));
    return true;
  }
  corvane::BatchRtcPodGroups resolveRtcPodGroups(const std::vector<std::string>& pads) override {
    corvane::BatchRtcPodGroups g;
    for (const auto& p : pads) (legs.count(p) ? g.vornPods : g.missingPods).push_back(p);
    return g;
  }
  void setVideoSink(const std::string& pad, corvane::VideoRenderSink* sink) override {
    sinks[pad] = sink;
    add("sink " + pad + (sink ? " proxy" : " null"));
    if (sink && onSinkSet) onSinkSet(pad, sink);
  }
  void setOverlaySink(const std::string& pad, corvane::VideoRenderSink* sink) override {
    overlays[pad] = sink;
    add("overlay " + pad + (sink ? " proxy" : " null"));
  }
  void setBatchControlObserver(corvane::BatchControlObserver* o) override {
    observer = o;
    add(o ? "observer set" : "observer null");
  }
  int32_t buildingLegs() override { return 3; }
  uint64_t decodedFrameCount(const std::string& pad) override { return legs.count(pad) ? 42 : 0; }

  corvane::BatchPhoneConfig lastConfig;
  std::map<std::string, int64_t> legs;  // device -> last frame ms (0: none yet)
  std::map<std::string, corvane::VideoRenderSink*> sinks;
  std::map<std::string, corvane::VideoRenderSink*> overlays;
  corvane::BatchControlObserver* observer = nullptr;
  // Runs inside setVideoSink, as the SDK's synchronous replay of a retained frame does.
  std::function<void(const std::string&, corvane::VideoRenderSink*)> onSinkSet;

 private:
  static std::string join(const std::vector<std::string>& pads) {
    std::string out;
    for (const auto& p : pads) out += (out.empty() ? "" : ",") + p;
    return out;
  }
  void add(const std::string& call) { journal_->append(QString::fromStdString(call)); }
  std::shared_ptr<QStringList> journal_;
};
