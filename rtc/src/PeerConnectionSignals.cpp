/*
 * Carries events from GStreamer's callbacks over to a connection's signalling thread. connectAll()
 * installs a bus handler and the signal handlers, each with its own heap object holding a Link,
 * made from a weak reference to the connection and its signalling thread. A handler copies what it
 * needs out of its arguments and posts a task that receives the connection. Because of
 * weak_from_this(), a shared_ptr must already own the connection when connectAll() runs, so it
 * can't be called from the constructor.
 */
#include "PeerConnectionSignals.h"

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include "DataChannelWire.h"
#include "DecodeQueues.h"
#include "Logger.h"
#include "PostLink.h"
#include "ReceivePath.h"
#include "Timeline.h"
#include "TransceiverList.h"
#include "rtc/PeerConnection.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc {

using Link = PostLink<PeerConnection>;

void PeerConnectionSignals::onNegotiationNeeded(GstElement*, gpointer data) {
  static_cast<Link*>(data)->post([](PeerConnection& pc) { pc.negotiationNeeded(); });
}

void PeerConnectionSignals::onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
  // The string belongs to the signal emission and the task runs later, so the text is copied; null
  // becomes an empty string.
  std::string text = candidate ? candidate : "";
  static_cast<Link*>(data)->post(
      [mline, text](PeerConnection& pc) { pc.localCandidate(static_cast<int>(mline), text); });
}

void PeerConnectionSignals::onStateNotify(GObject*, GParamSpec*, gpointer data) {
  // The changed property is not passed on, which lets one handler serve all four notify signals.
  static_cast<Link*>(data)->post([](PeerConnection& pc) { pc.updateStates(); });
}

// Holds its own reference to the wire, so a new channel can be wrapped without reaching into the
// connection.
struct PeerConnectionSignals::ChannelContext {
  Link link;
  std::shared_ptr<DataChannelWire> wire;
  static void destroy(gpointer data, GClosure*) { delete static_cast<ChannelContext*>(data); }
};

void PeerConnectionSignals::onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
  auto* context = static_cast<ChannelContext*>(data);
  // Wrapped here so that no message arrives before its handlers exist.
  auto wrapped = DataChannel::wrap(channel, context->link.thread(), context->wire);
  context->link.post([wrapped](PeerConnection& target) { target.remoteChannel(wrapped); });
}

void PeerConnectionSignals::connectDataChannel(PeerConnection& pc) {
  auto* context = new ChannelContext{Link(pc.weak_from_this(), pc.signaling_), pc.wire_};
  // links_ gets a bare pointer only; the signal's closure owns the context and frees it through
  // destroy when the handler is disconnected.
  pc.links_.push_back(context);
  g_signal_connect_data(pc.webrtc_, "on-data-channel", G_CALLBACK(onDataChannel), context,
                        ChannelContext::destroy, GConnectFlags(0));
}

// What the pad handler needs, held by the handler itself: it never locks
// the connection on a streaming thread.
struct PeerConnectionSignals::PadContext {
  Link link;
  std::shared_ptr<TransceiverList> transceivers;
  std::shared_ptr<DecodeQueues> queues;
  // No reference is taken here, so the pipeline must outlive this handler.
  GstBin* pipeline;
  std::shared_ptr<Logger> logger;
  const void* connection;  // names it in the log only
  static void destroy(gpointer data, GClosure*) { delete static_cast<PadContext*>(data); }
};
void PeerConnectionSignals::onPadAdded(GstElement*, GstPad* pad, gpointer data) {
  // webrtcbin adds sink pads for outgoing media too; only source pads carry received media.
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  auto* context = static_cast<PadContext*>(data);
  GstWebRTCRTPTransceiver* gstTransceiver = nullptr;
  g_object_get(pad, "transceiver", &gstTransceiver, nullptr);
  auto transceiver = context->transceivers->find(gstTransceiver);
  // g_object_get returned a reference of our own, kept until the lookup is done and then released.
  if (gstTransceiver) gst_object_unref(gstTransceiver);
  if (!transceiver) return;
  // Linking can't wait for a posted task: once this handler returns, data may flow, and an
  // unlinked pad answers it with a not-linked error. If linking fails, no track is announced.
  if (!ReceivePath::link(context->pipeline, pad, *transceiver, *context->queues, context->link.thread())) return;
  if (auto video = transceiver->kind() == MediaKind::kVideo ? transceiver->videoReceiveStream() : nullptr) {
    context->logger->info(timelineLine(context->connection, "rtp"));
    // Captures copies rather than the context, which is deleted with the signal handler while the
    // observer may still be set.
    video->setFirstKeyFrameObserver([logger = context->logger, connection = context->connection] {
      logger->info(timelineLine(connection, "keyFrame"));
    });
  }
  context->link.post([transceiver](PeerConnection& pc) { pc.trackAdded(transceiver); });
}

void PeerConnectionSignals::connectPadAdded(PeerConnection& pc) {
  auto* context = new PadContext{Link(pc.weak_from_this(), pc.signaling_), pc.transceivers_, pc.decodeQueues_,
                                 GST_BIN(pc.pipeline_), pc.logger_, &pc};
  pc.links_.push_back(context);
  g_signal_connect_data(pc.webrtc_, "pad-added", G_CALLBACK(onPadAdded), context, PadContext::destroy,
                        GConnectFlags(0));
}

// For handlers that need nothing but the Link, which the closure deletes on disconnection.
void PeerConnectionSignals::connect(PeerConnection& pc, const char* signal, GCallback handler) {
  auto* link = new Link(pc.weak_from_this(), pc.signaling_);
  pc.links_.push_back(link);
  g_signal_connect_data(pc.webrtc_, signal, handler, link, Link::destroy, GConnectFlags(0));
}

// Nobody pops the pipeline's bus, so every message is handled here and
// dropped: errors go to the observer, latency changes are applied on the
// signalling thread, the rest would only pile up. A dropped message is ours
// to unref; one kept alive holds its source element, and so the pipeline.
int PeerConnectionSignals::onBusMessage(void*, void* messagePointer, gpointer data) {
  auto* message = static_cast<GstMessage*>(messagePointer);
  auto* link = static_cast<Link*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      // Built before the error and the message are released, since both strings belong to them. A
      // source named udpsrc0 with the error "failed" gives "udpsrc0: failed".
      std::string text = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " +
                         (error ? error->message : "error");
      if (error) g_error_free(error);
      link->post([text](PeerConnection& pc) { pc.pipelineError(text); });
      break;
    }
    case GST_MESSAGE_LATENCY:
      link->post([](PeerConnection& pc) { pc.recalculateLatency(); });
      break;
    default:
      break;
  }
  gst_message_unref(message);
  return GST_BUS_DROP;
}

void PeerConnectionSignals::watchBus(PeerConnection& pc) {
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pc.pipeline_));
  // The cast is needed because the header declares the handler with void pointers and int, which
  // spares it GStreamer's message types. This Link is not in links_; the bus owns it and deletes
  // it when the handler is replaced or the bus goes.
  gst_bus_set_sync_handler(bus, reinterpret_cast<GstBusSyncHandler>(&onBusMessage),
                           new Link(pc.weak_from_this(), pc.signaling_),
                           [](gpointer data) { delete static_cast<Link*>(data); });
  // gst_pipeline_get_bus returned a new reference; the pipeline keeps its own, so the bus and its
  // handler stay.
  gst_object_unref(bus);
}

void PeerConnectionSignals::connectAll(PeerConnection& pc) {
  watchBus(pc);
  connect(pc, "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded));
  connect(pc, "on-ice-candidate", G_CALLBACK(onIceCandidate));
  connectDataChannel(pc);
  connectPadAdded(pc);
  for (const char* property : {"notify::signaling-state", "notify::ice-connection-state",
                               "notify::connection-state", "notify::ice-gathering-state"})
    connect(pc, property, G_CALLBACK(onStateNotify));
}

}  // namespace rtc
