#include "NackResender.h"

#include <gst/gst.h>
#include <gst/rtp/rtp.h>

#include <cstdio>
#include <deque>
#include <mutex>

namespace rtc {
namespace {

// About a second of 720p video: a request comes a round trip after the loss.
constexpr size_t kKeptPackets = 600;

struct Store {
  NackResender::Resends resends;
  std::mutex mutex;
  struct Kept {
    guint32 ssrc;
    guint16 seqnum;
    GstBuffer* buffer;
  };
  std::deque<Kept> kept;

  ~Store() {
    for (Kept& k : kept) gst_buffer_unref(k.buffer);
  }
  static void destroy(gpointer data) { delete static_cast<Store*>(data); }

  void keep(GstBuffer* buffer) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) return;
    Kept k{gst_rtp_buffer_get_ssrc(&rtp), gst_rtp_buffer_get_seq(&rtp), nullptr};
    gst_rtp_buffer_unmap(&rtp);
    std::lock_guard<std::mutex> lock(mutex);
    for (const Kept& old : kept)
      if (old.ssrc == k.ssrc && old.seqnum == k.seqnum) return;  // a resend passing by
    k.buffer = gst_buffer_ref(buffer);
    kept.push_back(k);
    if (kept.size() > kKeptPackets) {
      gst_buffer_unref(kept.front().buffer);
      kept.pop_front();
    }
  }

  GstBuffer* take(guint ssrc, guint seqnum) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const Kept& k : kept)
      if (k.ssrc == ssrc && k.seqnum == seqnum) return gst_buffer_ref(k.buffer);
    return nullptr;
  }
};

// On the session's send_rtp_sink: packets going in are kept; a request
// going up (from the session, for a NACK it received) is answered here.
GstPadProbeReturn onSendPad(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* store = static_cast<Store*>(data);
  if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
    store->keep(GST_PAD_PROBE_INFO_BUFFER(info));
  } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
    GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    for (guint i = 0; i < gst_buffer_list_length(list); ++i) store->keep(gst_buffer_list_get(list, i));
  } else if (info->type & GST_PAD_PROBE_TYPE_EVENT_UPSTREAM) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    const GstStructure* s = gst_event_get_structure(event);
    guint ssrc = 0, seqnum = 0;
    if (GST_EVENT_TYPE(event) != GST_EVENT_CUSTOM_UPSTREAM || !s ||
        !gst_structure_has_name(s, "GstRTPRetransmissionRequest") || !gst_structure_get_uint(s, "ssrc", &ssrc) ||
        !gst_structure_get_uint(s, "seqnum", &seqnum) || !store->resends(ssrc))
      return GST_PAD_PROBE_OK;
    // The same packet again, pushed from the feedback's thread as
    // rtprtxsend pushes its own: the sink's stream lock orders them.
    GstBuffer* again = store->take(ssrc, seqnum);
    GstPad* peer = again ? gst_pad_get_peer(pad) : nullptr;
    if (peer) {
      gst_pad_push(peer, again);
      gst_object_unref(peer);
    } else if (again) {
      gst_buffer_unref(again);
    }
  }
  return GST_PAD_PROBE_OK;
}

struct Context {
  NackResender::Resends resends;
  static void destroy(gpointer data, GClosure*) { delete static_cast<Context*>(data); }
};

// rtpbin adds the pad holding its own lock, which its get-session takes:
// the session is found through the pad's target instead.
void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
  guint id = 0;
  gchar* name = gst_pad_get_name(pad);
  const bool sending = sscanf(name, "send_rtp_src_%u", &id) == 1;
  g_free(name);
  if (!sending || !GST_IS_GHOST_PAD(pad)) return;
  GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(pad));
  GstElement* session = target ? gst_pad_get_parent_element(target) : nullptr;
  GstPad* sink = session ? gst_element_get_static_pad(session, "send_rtp_sink") : nullptr;
  if (sink) {
    auto* store = new Store{static_cast<Context*>(data)->resends, {}, {}};
    gst_pad_add_probe(sink,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                      GST_PAD_PROBE_TYPE_EVENT_UPSTREAM),
                      onSendPad, store, Store::destroy);
    gst_object_unref(sink);
  }
  if (session) gst_object_unref(session);
  if (target) gst_object_unref(target);
}

}  // namespace

void NackResender::watch(GstElement* rtpbin, Resends resends) {
  g_signal_connect_data(rtpbin, "pad-added", G_CALLBACK(onPadAdded), new Context{std::move(resends)},
                        Context::destroy, GConnectFlags(0));
}

}  // namespace rtc
