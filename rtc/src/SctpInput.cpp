#include "SctpInput.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "ElementFactory.h"

namespace rtc {
namespace {

GstPadProbeReturn dropAll(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

struct Guard {
  std::atomic<bool> closed{false};
};
// The element and each probe keep their own share: a pad can outlive its element.
using GuardShare = std::shared_ptr<Guard>;

gpointer shareOf(const GuardShare& guard) { return new GuardShare(guard); }
void dropShare(gpointer share) { delete static_cast<GuardShare*>(share); }
Guard& guardIn(gpointer share) { return **static_cast<GuardShare*>(share); }

GQuark guardQuark() {
  static const GQuark quark = g_quark_from_static_string("orvo-sctp-input-guard");
  return quark;
}

Guard* guardOf(GstElement* element) {
  gpointer share = g_object_get_qdata(G_OBJECT(element), guardQuark());
  return share ? &guardIn(share) : nullptr;
}

bool isDecoder(GstElement* element) { return madeBy(element, "sctpdec"); }
bool isEncoder(GstElement* element) { return madeBy(element, "sctpenc"); }

GstPadProbeReturn holdReconfigure(GstPad*, GstPadProbeInfo* info, gpointer share) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (guardIn(share).closed && event && GST_EVENT_TYPE(event) == GST_EVENT_RECONFIGURE) return GST_PAD_PROBE_DROP;
  return GST_PAD_PROBE_OK;
}

// The flush a new output gets goes no further upstream than the decoder, and
// the one that frees the encoder's inputs no further downstream than it.
GstPadProbeReturn keepFlushHere(GstPad*, GstPadProbeInfo* info, gpointer share) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (guardIn(share).closed && event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_START) return GST_PAD_PROBE_DROP;
  return GST_PAD_PROBE_OK;
}

// A channel's source waits in the encoder's chain, holding the input's stream
// lock, until SCTP takes the rest of its message; a peer that vanished never
// makes room, and stopping the encoder takes that lock first. A flush start
// is the one thing that chain wakes for.
void freeInputs(GstElement* encoder) {
  std::vector<GstPad*> inputs;
  GstIterator* it = gst_element_iterate_sink_pads(encoder);
  GValue item = G_VALUE_INIT;
  for (bool more = true; more;) {
    switch (gst_iterator_next(it, &item)) {
      case GST_ITERATOR_OK:
        inputs.push_back(GST_PAD(g_value_dup_object(&item)));
        g_value_reset(&item);
        break;
      case GST_ITERATOR_RESYNC:
        for (GstPad* pad : inputs) gst_object_unref(pad);
        inputs.clear();
        gst_iterator_resync(it);
        break;
      default: more = false; break;
    }
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  // Not from within an iteration: the event takes the element's lock.
  for (GstPad* pad : inputs) {
    gst_pad_send_event(pad, gst_event_new_flush_start());
    gst_object_unref(pad);
  }
}

void onPadAdded(GstElement*, GstPad* pad, gpointer share) {
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  const GuardShare& guard = *static_cast<GuardShare*>(share);
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, holdReconfigure, shareOf(guard), dropShare);
  // Its task starts right after this: with a flushing queue it pauses at once.
  if (guard->closed) gst_pad_send_event(pad, gst_event_new_flush_start());
}

using Each = std::function<void(gpointer)>;

// Calls each for every object of it (all of them again after a change
// meanwhile) and frees it.
void forEach(GstIterator* it, const Each& each) {
  auto call = [](const GValue* item, gpointer data) { (*static_cast<const Each*>(data))(g_value_get_object(item)); };
  while (gst_iterator_foreach(it, call, const_cast<Each*>(&each)) == GST_ITERATOR_RESYNC) gst_iterator_resync(it);
  gst_iterator_free(it);
}

// A task that still runs once its pad stopped: flushed through the pad's own
// handler (a stopped pad refuses the event) and then stopped.
void releaseTask(GstPad* pad) {
  GST_OBJECT_LOCK(pad);
  GstTask* task = GST_PAD_TASK(pad) ? GST_TASK(gst_object_ref(GST_PAD_TASK(pad))) : nullptr;
  GstPadEventFunction handle = GST_PAD_EVENTFUNC(pad);
  GstObject* parent = GST_OBJECT_PARENT(pad) ? GST_OBJECT(gst_object_ref(GST_OBJECT_PARENT(pad))) : nullptr;
  GST_OBJECT_UNLOCK(pad);
  if (task && gst_task_get_state(task) != GST_TASK_STOPPED) {
    if (handle && parent) handle(pad, parent, gst_event_new_flush_start());
    gst_pad_stop_task(pad);
  }
  if (parent) gst_object_unref(parent);
  if (task) gst_object_unref(task);
}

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

void SctpInput::guard(GstElement* element) {
  if (!(isDecoder(element) || isEncoder(element)) || guardOf(element)) return;
  auto guard = std::make_shared<Guard>();
  g_object_set_qdata_full(G_OBJECT(element), guardQuark(), shareOf(guard), dropShare);
  if (isEncoder(element)) {
    // The encoder's one output task restarts the same way.
    if (GstPad* src = gst_element_get_static_pad(element, "src")) {
      gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, holdReconfigure, shareOf(guard), dropShare);
      gst_pad_add_probe(src, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                        keepFlushHere, shareOf(guard), dropShare);
      gst_object_unref(src);
    }
    return;
  }
  if (GstPad* sink = gst_element_get_static_pad(element, "sink")) {
    gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_UPSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      keepFlushHere, shareOf(guard), dropShare);
    gst_object_unref(sink);
  }
  g_signal_connect_data(element, "pad-added", G_CALLBACK(onPadAdded), shareOf(guard),
                        [](gpointer share, GClosure*) { dropShare(share); }, GConnectFlags(0));
}

void SctpInput::cutOff(GstBin* bin, int boundMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  forEach(gst_bin_iterate_recurse(bin), [until](gpointer object) {
    auto* element = GST_ELEMENT(object);
    if (Guard* guard = guardOf(element)) guard->closed = true;
    if (isEncoder(element)) freeInputs(element);
    if (!isDecoder(element)) return;
    if (GstPad* sink = gst_element_get_static_pad(element, "sink")) {
      gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), dropAll,
                        nullptr, nullptr);
      awaitChain(sink, until);
      gst_object_unref(sink);
    }
  });
}

void SctpInput::releaseTasks(GstBin* bin) {
  forEach(gst_bin_iterate_recurse(bin), [](gpointer element) {
    if (isDecoder(GST_ELEMENT(element)) || isEncoder(GST_ELEMENT(element)))
      forEach(gst_element_iterate_src_pads(GST_ELEMENT(element)), [](gpointer pad) { releaseTask(GST_PAD(pad)); });
  });
}

}  // namespace rtc
