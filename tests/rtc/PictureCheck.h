#pragma once

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "CaptureStamp.h"
#include "TestPeer.h"
#include "rtc/VideoFrame.h"

namespace rtc::test {

// Reads every decoded picture of a stamped phone: whether its marks came
// through, whether it is the expected phone's, how far its number jumped,
// and whether a picture was shown twice for one RTP timestamp (a picture
// cut into pieces).
class PictureCheck : public VideoSink {
 public:
  explicit PictureCheck(const std::string& padCode) : identity_(CaptureStamp::identityOf(padCode)) {}

  void onFrame(const VideoFrame& frame) override {
    const uint8_t* luma = frame.buffer ? frame.buffer->dataY() : nullptr;
    const int stride = frame.buffer ? frame.buffer->strideY() : 0;
    const bool stamped = luma && CaptureStamp::read(luma, stride, frame.width(), frame.height()).has_value();
    const bool intact = luma && CaptureStamp::referenceIntact(luma, stride, frame.width(), frame.height());
    const auto mark = luma ? CaptureStamp::readFrame(luma, stride, frame.width(), frame.height()) : std::nullopt;
    waiter_.update([&] {
      ++counts_.pictures;
      if (!stamped || !mark) ++counts_.badStamps;
      if (!intact) ++counts_.badReferences;
      if (mark && mark->identity != identity_) ++counts_.otherPhones;
      if (mark && lastNumber_)
        counts_.largestStep = std::max<int64_t>(counts_.largestStep, uint16_t(mark->number - *lastNumber_));
      if (mark) lastNumber_ = mark->number;
      if (!timestamps_.insert(frame.rtpTimestamp).second) ++counts_.repeatedTimestamps;
    });
  }
  bool waitPictures(int count, int ms = 20000) {
    return waiter_.waitFor([&] { return counts_.pictures >= count; }, ms);
  }
  struct Counts {
    int pictures = 0, badStamps = 0, badReferences = 0, otherPhones = 0, repeatedTimestamps = 0;
    int64_t largestStep = 0;  // between the numbers of two pictures in a row
  };
  Counts counts() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return counts_;
  }

 private:
  const uint16_t identity_;
  Waiter waiter_;
  Counts counts_;
  std::optional<uint16_t> lastNumber_;
  std::set<uint32_t> timestamps_;
};

}  // namespace rtc::test
