#pragma once

#include "ArgbStampReader.h"
#include "VideoRenderSinkProxy.h"

class StampedPaint;

// The program's sink proxy, telling the painting item when each stamped frame
// was delivered decoded, before handing the frame on as usual.
class TimedSinkProxy : public VideoRenderSinkProxy {
 public:
  explicit TimedSinkProxy(StampedPaint& item) : item_(item) {}

  void onFrame(std::shared_ptr<corvane::VideoFrame>& frame) override;

 private:
  StampedPaint& item_;
  ArgbStampReader reader_;  // only on the SDK's delivery thread
};
