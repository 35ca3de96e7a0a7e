#pragma once

#include <mutex>
#include <set>

#include "CaptureStamp.h"
#include "TestPeer.h"
#include "rtc/VideoFrame.h"

namespace rtc::test {

// Reads every decoded picture of a stamped phone: whether its capture stamp
// and reference column came through, and whether a picture was shown twice
// for one RTP timestamp (a picture cut into pieces).
class PictureCheck : public VideoSink {
 public:
  void onFrame(const VideoFrame& frame) override {
    const bool whole = frame.buffer && frame.buffer->dataY();
    const bool stamped = whole && CaptureStamp::read(frame.buffer->dataY(), frame.buffer->strideY(), frame.width(),
                                                     frame.height())
                                      .has_value();
    const bool intact = whole && CaptureStamp::referenceIntact(frame.buffer->dataY(), frame.buffer->strideY(),
                                                               frame.width(), frame.height());
    waiter_.update([&] {
      ++pictures_;
      if (!stamped) ++badStamps_;
      if (!intact) ++badReferences_;
      if (!timestamps_.insert(frame.rtpTimestamp).second) ++repeatedTimestamps_;
    });
  }
  bool waitPictures(int count, int ms = 20000) {
    return waiter_.waitFor([&] { return pictures_ >= count; }, ms);
  }
  struct Counts {
    int pictures, badStamps, badReferences, repeatedTimestamps;
  };
  Counts counts() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return {pictures_, badStamps_, badReferences_, repeatedTimestamps_};
  }

 private:
  Waiter waiter_;
  int pictures_ = 0, badStamps_ = 0, badReferences_ = 0, repeatedTimestamps_ = 0;
  std::set<uint32_t> timestamps_;
};

}  // namespace rtc::test
