/*
 * Produces real encoded video for decoder tests by running a short GStreamer pipeline and copying
 * each buffer it delivers into an rtc::EncodedFrame. Callers pass one of the encoder strings below
 * together with the codec name to stamp on the frames. Failure is reported only through the number
 * of frames returned, so callers should check the size.
 */
#pragma once

#include <string>
#include <vector>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "rtc/EncodedFrame.h"

namespace velksdk::test {

// A few access units of a moving test picture, encoded by GStreamer.
inline std::vector<rtc::EncodedFrame> EncodeSamples(const std::string& codec, const std::string& encoder,
                                                    int count, int width = 176, int height = 144) {
  gst_init(nullptr, nullptr);
  const std::string description = "videotestsrc num-buffers=" + std::to_string(count) +
                                  " ! video/x-raw,format=I420,width=" + std::to_string(width) +
                                  ",height=" + std::to_string(height) + " ! " + encoder +
                                  " ! appsink name=out sync=false";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error) g_error_free(error);
  std::vector<rtc::EncodedFrame> frames;
  // A pipeline that cannot be parsed, for instance because an encoder plugin is absent, gives an
  // empty vector.
  if (!pipeline) return frames;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  uint32_t timestamp = 1000;
  // The pull returns null at the end of the stream or after ten seconds without a sample; either
  // ends the loop, so a stalled encoder yields fewer frames rather than a hang.
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    rtc::EncodedFrame frame;
    frame.codec = codec;
    frame.data.assign(map.data, map.data + map.size);
    // GStreamer marks only dependent pictures, so a missing flag means a key frame.
    frame.keyFrame = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    frame.rtpTimestamp = timestamp;
    // Gives each frame its own timestamp: 1000, 4000, 7000 and so on, starting afresh on each
    // call.
    timestamp += 3000;
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
    frames.push_back(std::move(frame));
  }
  // GStreamer requires the NULL state before the last reference is dropped.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return frames;
}

// key-int-max=1 makes each picture a key frame, and config-interval=-1 repeats the parameter sets
// with it, so any unit decodes alone.
inline const char* kH264Encoder =
    "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=1 ! video/x-h264,profile=constrained-baseline ! "
    "h264parse config-interval=-1 ! video/x-h264,stream-format=byte-stream,alignment=au";
// With up to 30 pictures between key frames, most units here depend on earlier ones.
inline const char* kH265Encoder =
    "x265enc tune=zerolatency speed-preset=ultrafast key-int-max=30 ! "
    "h265parse config-interval=-1 ! video/x-h265,stream-format=byte-stream,alignment=au";

}  // namespace velksdk::test
