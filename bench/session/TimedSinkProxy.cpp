/*
 * Times each frame on arrival, before the stamp search can add delay, reports stamped ARGB frames,
 * and passes every frame on.
 */
#include "TimedSinkProxy.h"

#include "CaptureStamp.h"

void TimedSinkProxy::onFrame(std::shared_ptr<corvane::VideoFrame>& frame) {
  const uint32_t now = CaptureStamp::now();
  if (frame && frame->format == corvane::ARGB) {
    if (auto stamp = reader_.read(frame->data[0], frame->stride[0], frame->width, frame->height)) {
      delivered_(*stamp, now);
    }
  }
  VideoRenderSinkProxy::onFrame(frame);
}
