// The streaming side of the Velk batch session: which phones stream, their
// refresh, and the decoded frames on their way to the sinks.
#include "batch/velk/BatchControlSessionVelksdkImpl.h"

#include "core/engine/Log.h"
#include "corvane/Diagnostics.h"

#include <libyuv.h>

#include <exception>

namespace corvane {

namespace {

// The pointers lead into the strings of pads, so the list must not outlive that vector or be used
// after it changes.
std::vector<const char*> cStrings(const std::vector<std::string>& pads) {
  std::vector<const char*> list;
  list.reserve(pads.size());
  for (const auto& pad : pads) list.push_back(pad.c_str());
  return list;
}

// True for counts that are not logged: 1, 1000 and 2000 get a line, 2 to 999 do not.
bool throttled(uint64_t count) { return count != 1 && count % 1000 != 0; }

}  // namespace

// The lambda holds pads by reference, which relies on onApiThread finishing it before returning.
void BatchControlSessionVelksdkImpl::subscribe(const std::vector<std::string>& pads) {
  onApiThread([&] { subscribeOnApiThread(pads); });
}

bool BatchControlSessionVelksdkImpl::refresh(const std::vector<std::string>& pads) {
  return onApiThread([&] { return refreshOnApiThread(pads); });
}

// Until the session is connected the list is parked, and a newer one replaces it instead of adding
// to it. The CONNECTED event then runs it.
void BatchControlSessionVelksdkImpl::subscribeOnApiThread(const std::vector<std::string>& pads) {
  if (info_.handle && info_.connected) {
    doSubscribe(pads);
    return;
  }
  if (hasPendingSubscribe_ && pendingSubscribe_ == pads) return;
  pendingSubscribe_ = pads;
  hasPendingSubscribe_ = true;
}

void BatchControlSessionVelksdkImpl::executePendingSubscribe() {
  if (!hasPendingSubscribe_) {
    debug("[executePendingSubscribe] 没有待处理的订阅请求");
    return;
  }
  info("[executePendingSubscribe] 执行待处理的订阅请求，实例数量: {}", pendingSubscribe_.size());
  // Taken out and the flag cleared before the call, so that one request is carried out once.
  std::vector<std::string> pads;
  pads.swap(pendingSubscribe_);
  hasPendingSubscribe_ = false;
  doSubscribe(pads);
}

// Makes pads the complete set of streaming phones, not an addition to it. Needs a connected
// session; subscribeOnApiThread parks the list otherwise.
void BatchControlSessionVelksdkImpl::doSubscribe(const std::vector<std::string>& pads) {
  if (!info_.handle || !info_.connected) {
    error("[doSubscribe] Session无效或未连接");
    return;
  }
  // Unknown pads and duplicates use up no capacity. With a capacity of 2 and {a, a, x, b, c}, x
  // being unknown, the result is {a, b}.
  std::vector<std::string> wanted;
  std::set<std::string> wantedSet;
  for (const auto& pad : pads) {
    if (wanted.size() >= static_cast<size_t>(capacity_)) break;
    if (pods_.count(pad) && wantedSet.insert(pad).second) wanted.push_back(pad);
  }
  if (wanted.size() < pads.size())
    warn("[doSubscribe] 请求 {} 路，按 Session 容量 {} 和有效实例过滤后订阅 {} 路", pads.size(), capacity_,
         wanted.size());
  size_t previous = 0, added = 0, removed = 0, boundSinks = 0;
  {
    // The frame callback reads these members too, so comparing and replacing them takes one hold
    // of the lock. It is given up before the library is called.
    std::lock_guard<std::mutex> lock(frameMutex_);
    previous = visible_.size();
    for (const auto& pad : wanted) added += visible_.count(pad) ? 0 : 1;
    for (const auto& pad : visible_) {
      if (wantedSet.count(pad)) continue;
      ++removed;
      // Without this, a pad made visible again soon after could have its old picture replayed by
      // setVideoSink.
      renderFrames_.erase(pad);
    }
    for (const auto& [pad, sink] : sinks_) boundSinks += sink ? 1 : 0;
    const bool sameSet = wantedSet == visible_;
    // Outside viewport preview the order counts as well: {b, a} after {a, b} is sent again. A stop
    // of a visible pad and a release clear subscriptionApplied_, which lets an equal set through.
    if (subscriptionApplied_ && sameSet && (viewportPreview_ || wanted == visibleList_)) return;
    visible_ = wantedSet;
    visibleList_ = wanted;
  }
  ++subscriptionGeneration_;
  recoveryInProgress_ = false;
  lastSwitchAt_ = nowMs();
  info("[VELKStream] subscription changed, requested={}, previous={}, applied={}, added={}, removed={}, "
       "capacity={}, boundSinks={}",
       pads.size(), previous, wanted.size(), added, removed, capacity_, boundSinks);
  info("[doSubscribe] 调用velk_session_switch_streaming_instances，订阅 {} 个实例", wanted.size());
  switchStreaming(wanted);
  subscriptionApplied_ = true;
}

void BatchControlSessionVelksdkImpl::switchStreaming(const std::vector<std::string>& pads) {
  auto list = cStrings(pads);
  library_.sessionSwitchStreamingInstances(info_.handle, list.empty() ? nullptr : list.data(),
                                           static_cast<int>(list.size()));
}

// Pauses and resumes the video of pads that are both held and visible, leaving the subscription as
// it is. True means that the two calls were made, not that frames have arrived; after false
// nothing is queued.
bool BatchControlSessionVelksdkImpl::refreshOnApiThread(const std::vector<std::string>& pads) {
  if (!info_.handle || !info_.connected || pads.empty()) {
    info("[refresh] Session 未连接或目标为空，延后刷新");
    return false;
  }
  std::vector<std::string> targets;
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    for (const auto& pad : pads)
      if (pods_.count(pad) && visible_.count(pad)) targets.push_back(pad);
  }
  if (targets.empty()) {
    info("[refresh] 没有可刷新的已订阅实例");
    return false;
  }
  info("[refresh] 刷新 {} 个实例", targets.size());
  auto list = cStrings(targets);
  library_.sessionPauseStreaming(info_.handle, "video", list.data(), static_cast<int>(list.size()));
  library_.sessionResumeStreaming(info_.handle, "video", list.data(), static_cast<int>(list.size()));
  return true;
}

// Shares frameMutex_ with frame delivery, so once this returns no onFrame call to the replaced
// sink is still running for the pad. Sinks are called with the lock held and must not call back
// into methods that take it.
void BatchControlSessionVelksdkImpl::setVideoSink(const std::string& pad, VideoRenderSink* sink) {
  std::lock_guard<std::mutex> lock(frameMutex_);
  auto entry = sinks_.find(pad);
  // Reads as: for a known pad, is it the same sink; for an unknown one, is the sink null. Either
  // way nothing would change.
  if (entry != sinks_.end() ? entry->second == sink : sink == nullptr) return;
  sinks_[pad] = sink;
  // Viewport preview converts frames even without a sink, so one bound late can get the last
  // picture at once. A picture of 10000 ms is replayed up to 11500 ms and not after.
  if (viewportPreview_) {
    if (!sink || !visible_.count(pad)) return;
    auto frame = renderFrames_.find(pad);
    if (frame == renderFrames_.end() || frame->second.timeMs <= 0 || !frame->second.frame) return;
    if (nowMs() - frame->second.timeMs <= 1500) sink->onReplayFrame(frame->second.frame);
  } else if (!sink) {
    renderFrames_.erase(pad);
  }
}

int64_t BatchControlSessionVelksdkImpl::lastFrameMs(const std::string& pad) {
  std::lock_guard<std::mutex> lock(frameMutex_);
  auto found = frameHealth_.find(pad);
  return found == frameHealth_.end() ? 0 : found->second.timeMs;
}

uint64_t BatchControlSessionVelksdkImpl::decodedFrameCount(const std::string& pad) {
  std::lock_guard<std::mutex> lock(frameMutex_);
  auto found = frameHealth_.find(pad);
  return found == frameHealth_.end() ? 0 : found->second.count;
}

void BatchControlSessionVelksdkImpl::VideoFrameCallback(void* userData, VelkVideoFrameHandle frame) {
  auto* self = static_cast<BatchControlSessionVelksdkImpl*>(userData);
  if (!self || !frame) return;
  self->handleFrame(frame);
}

void BatchControlSessionVelksdkImpl::handleFrame(VelkVideoFrameHandle frame) {
  // Released on every way out, exceptions included.
  struct Reference {
    const VelkBatchLibrary& library;
    VelkVideoFrameHandle frame;
    Reference(const VelkBatchLibrary& l, VelkVideoFrameHandle f) : library(l), frame(f) {
      library.frameAddRef(frame);
      diagnostics::resourceAcquired(diagnostics::RtcResource::VelkBatchFrameRef, nullptr);
    }
    ~Reference() {
      diagnostics::resourceReleased(diagnostics::RtcResource::VelkBatchFrameRef, nullptr, 0);
      library.frameRelease(frame);
    }
  } reference(library_, frame);
  // Exceptions end here instead of passing into the library that made the callback. The reference
  // is declared outside the block, so the frame is released after the lock.
  try {
    const VelkVideoFrameBuffer* buffer = library_.frameGetBuffer(frame);
    if (!buffer || !buffer->stream_id) return;
    const std::string pad(buffer->stream_id);
    ++framesReceived_;
    std::lock_guard<std::mutex> lock(frameMutex_);
    // Frames of a pad that is no longer visible can still arrive; they count as received but go no
    // further.
    if (!visible_.count(pad)) return;
    // Noted before the sink and format checks, so a pad whose frames are dropped or cannot be
    // converted still shows as receiving.
    FrameHealth& health = frameHealth_[pad];
    health.timeMs = nowMs();
    ++health.count;
    auto entry = sinks_.find(pad);
    VideoRenderSink* sink = entry == sinks_.end() ? nullptr : entry->second;
    // A sink that prefers dropping saves the conversion too, except in viewport preview, where the
    // frame is still converted to keep the last picture fresh.
    const bool deliver = sink && !sink->preferDropFrame();
    if (!deliver && !viewportPreview_) return;
    convertAndDeliver(pad, *buffer, deliver ? sink : nullptr, health.timeMs);
  } catch (const std::exception& failure) {
    error("[VideoFrameCallback] exception: {}", failure.what());
  } catch (...) {
    error("[VideoFrameCallback] unknown exception");
  }
}

// Expects frameMutex_ to be held, as it changes renderFrames_. A null sink means convert and keep,
// but do not deliver.
void BatchControlSessionVelksdkImpl::convertAndDeliver(const std::string& pad, const VelkVideoFrameBuffer& buffer,
                                                       VideoRenderSink* sink, int64_t timeMs) {
  if (buffer.type != 0) {
    const uint64_t count = ++unsupportedFrames_;
    if (!throttled(count))
      warn("[VideoFrameCallback] unsupported frame type {} for pod {}, droppedCount={}", buffer.type, pad, count);
    return;
  }
  const VelkI420Planes& planes = buffer.planes.i420;
  // Each side may be 1 to 1024: 1024x576 passes, 1280x720 is counted and dropped.
  if (planes.width < 1 || planes.width > 1024 || planes.height < 1 || planes.height > 1024) {
    const uint64_t count = ++invalidFrames_;
    if (!throttled(count))
      warn("[VideoFrameCallback] invalid frame size {}x{} for pod {}, droppedCount={}", planes.width, planes.height,
           pad, count);
    return;
  }
  if (!planes.data_y || !planes.data_u || !planes.data_v) return;
  // One picture a pad is reused and overwritten while the size stays the same; a new size gets a
  // new object.
  RenderFrame& render = renderFrames_[pad];
  if (!render.frame || render.frame->width != planes.width || render.frame->height != planes.height)
    render.frame = std::make_shared<VideoFrame>(planes.width, planes.height, ARGB);
  // Marks the picture as unfinished while it is overwritten. If the conversion fails, setVideoSink
  // finds 0 and does not replay it.
  render.timeMs = 0;
  // libyuv's ARGB is the little-endian word 0xAARRGGBB, the frame's layout.
  const int result = libyuv::I420ToARGB(planes.data_y, planes.stride_y, planes.data_u, planes.stride_u,
                                        planes.data_v, planes.stride_v, render.frame->data[0],
                                        render.frame->stride[0], planes.width, planes.height);
  if (result != 0) return;
  render.timeMs = timeMs;
  if (!sink) return;
  sink->onFrame(render.frame);
  ++framesDelivered_;
}

}  // namespace corvane
