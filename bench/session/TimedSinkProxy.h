#pragma once

#include <cstdint>
#include <functional>

#include "ArgbStampReader.h"
#include "VideoRenderSinkProxy.h"

// The program's sink proxy, telling when each stamped frame was delivered
// decoded (stamp, time in the stamp's clock) before handing it on as usual.
class TimedSinkProxy : public VideoRenderSinkProxy {
 public:
  using Delivered = std::function<void(uint32_t stamp, uint32_t micros)>;
  explicit TimedSinkProxy(Delivered delivered) : delivered_(std::move(delivered)) {}

  void onFrame(std::shared_ptr<corvane::VideoFrame>& frame) override;

 private:
  Delivered delivered_;
  ArgbStampReader reader_;  // only on the SDK's delivery thread
};
