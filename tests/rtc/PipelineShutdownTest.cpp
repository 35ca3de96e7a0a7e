#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "HangReport.h"
#include "PipelineShutdown.h"
#include "SctpInput.h"

namespace rtc {
namespace {

GstElement* make(const char* factory) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  EXPECT_NE(element, nullptr) << factory;
  return element;
}

GstState stateOf(GstElement* element) {
  GstState state = GST_STATE_VOID_PENDING;
  gst_element_get_state(element, &state, nullptr, 0);
  return state;
}

// webrtcbin adds a data-channel transport and starts it itself; when that
// races the connection's stop, the transport keeps running in a stopped
// pipeline, and the pipeline's release would join its waiting source task.
TEST(PipelineShutdown, AnElementABinStartedOnItsOwnStopsWithThePipeline) {
  gst_init(nullptr, nullptr);
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* bin = gst_bin_new(nullptr);
  GstElement* source = make("appsrc");
  GstElement* sink = make("fakesink");
  ASSERT_TRUE(pipeline && bin && source && sink);
  gst_bin_add_many(GST_BIN(bin), source, sink, nullptr);
  ASSERT_TRUE(gst_element_link(source, sink));
  gst_bin_add(GST_BIN(pipeline), bin);
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

  GstElement* lateSource = make("appsrc");
  GstElement* lateSink = make("fakesink");
  ASSERT_TRUE(lateSource && lateSink);
  g_object_set(lateSink, "async", FALSE, nullptr);
  gst_bin_add_many(GST_BIN(bin), lateSource, lateSink, nullptr);
  ASSERT_TRUE(gst_element_link(lateSource, lateSink));
  for (GstElement* element : {lateSource, lateSink}) {
    gst_element_set_locked_state(element, TRUE);
    ASSERT_NE(gst_element_set_state(element, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  }
  PipelineShutdown::run(pipeline);
  for (GstElement* element : {pipeline, bin, source, sink, lateSource, lateSink})
    EXPECT_EQ(stateOf(element), GST_STATE_NULL) << GST_OBJECT_NAME(element);

  auto released = std::async(std::launch::async, [pipeline] { gst_object_unref(pipeline); });
  if (released.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    orvo::test::dieHung("releasing the stopped pipeline did not return");
  }
}

// A reconfigure event that reaches the SCTP encoder while it stops starts its
// output task again on a queue that no longer flushes: the element ends up
// stopped with the task waiting for data, and the pipeline's release would
// join that task.
TEST(PipelineShutdown, AnSctpEncoderTaskStartedAgainDuringTheStopIsReleased) {
  gst_init(nullptr, nullptr);
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* encoder = make("sctpenc");
  ASSERT_TRUE(pipeline && encoder);
  gst_bin_add(GST_BIN(pipeline), encoder);
  PipelineShutdown::run(pipeline);
  GstPad* output = gst_element_get_static_pad(encoder, "src");
  ASSERT_TRUE(output);
  ASSERT_TRUE(gst_pad_set_active(output, TRUE));
  gst_pad_send_event(output, gst_event_new_reconfigure());
  auto taskState = [output] {
    GST_OBJECT_LOCK(output);
    const GstTaskState state = GST_PAD_TASK(output) ? gst_task_get_state(GST_PAD_TASK(output)) : GST_TASK_STOPPED;
    GST_OBJECT_UNLOCK(output);
    return state;
  };
  ASSERT_EQ(taskState(), GST_TASK_STARTED);

  SctpInput::releaseTasks(GST_BIN(pipeline));
  EXPECT_EQ(taskState(), GST_TASK_STOPPED);
  gst_object_unref(output);
  auto released = std::async(std::launch::async, [pipeline] { gst_object_unref(pipeline); });
  if (released.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    orvo::test::dieHung("releasing the pipeline with the encoder's waiting task did not return");
  }
}

}  // namespace
}  // namespace rtc
