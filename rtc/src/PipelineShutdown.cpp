/*
 * Brings a pipeline to NULL in a fixed order: SCTP input is cut off first, the whole pipeline is
 * stopped next, elements found in or heading for another state are stopped one by one, and the
 * SCTP tasks are released last.
 */
#include "PipelineShutdown.h"

#include <vector>

#include "SctpInput.h"

namespace rtc {
namespace {

// Every element below bin, each with a reference of its own.
std::vector<GstElement*> elementsOf(GstBin* bin) {
  std::vector<GstElement*> elements;
  GstIterator* it = gst_bin_iterate_recurse(bin);
  GValue item = G_VALUE_INIT;
  bool done = false;
  while (!done) {
    switch (gst_iterator_next(it, &item)) {
      case GST_ITERATOR_OK:
        elements.push_back(GST_ELEMENT(g_value_dup_object(&item)));
        g_value_reset(&item);
        break;
      case GST_ITERATOR_RESYNC:
        // The bin's contents changed during the walk, which starts over, so references gathered so
        // far are dropped first; otherwise elements would be listed twice.
        for (GstElement* element : elements) gst_object_unref(element);
        elements.clear();
        gst_iterator_resync(it);
        break;
      default: done = true; break;
    }
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return elements;
}

}  // namespace

void PipelineShutdown::run(GstElement* pipeline) {
  if (!pipeline) return;
  SctpInput::cutOff(GST_BIN(pipeline));
  gst_element_set_state(pipeline, GST_STATE_NULL);
  for (GstElement* element : elementsOf(GST_BIN(pipeline))) {
    GstState state = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    // The zero timeout reads the state without waiting for a change in progress.
    gst_element_get_state(element, &state, &pending, 0);
    if (state != GST_STATE_NULL || pending != GST_STATE_VOID_PENDING) gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
  }
  SctpInput::releaseTasks(GST_BIN(pipeline));
}

}  // namespace rtc
