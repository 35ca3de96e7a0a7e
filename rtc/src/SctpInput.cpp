#include "SctpInput.h"

#include <chrono>
#include <thread>

namespace rtc {
namespace {

GstPadProbeReturn dropAll(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

// A chain call holds the pad's stream lock: once it is free, none runs.
void awaitChain(GstPad* pad, std::chrono::steady_clock::time_point until) {
  GRecMutex* lock = GST_PAD_GET_STREAM_LOCK(pad);
  while (!g_rec_mutex_trylock(lock)) {
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  g_rec_mutex_unlock(lock);
}

}  // namespace

void SctpInput::cutOff(GstBin* bin, int boundMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  GstIterator* it = gst_bin_iterate_recurse(bin);
  GValue item = G_VALUE_INIT;
  bool done = false;
  while (!done) {
    switch (gst_iterator_next(it, &item)) {
      case GST_ITERATOR_OK: {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        GstPad* sink = factory && g_str_equal(GST_OBJECT_NAME(factory), "sctpdec")
                           ? gst_element_get_static_pad(element, "sink")
                           : nullptr;
        if (sink) {
          gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), dropAll,
                            nullptr, nullptr);
          awaitChain(sink, until);
          gst_object_unref(sink);
        }
        g_value_reset(&item);
        break;
      }
      case GST_ITERATOR_RESYNC: gst_iterator_resync(it); break;
      default: done = true; break;
    }
  }
  g_value_unset(&item);
  gst_iterator_free(it);
}

}  // namespace rtc
