/*
 * Keeps the kind, the bounds and the order of data channel messages by probing the pads around
 * webrtcbin's SCTP elements. On the way out, send() queues a payload identifier per stream and the
 * probe on the encoder's sink pad takes it off again for the matching buffer. On the way in,
 * packets entering the decoder feed lengths_, join() uses those to rebuild messages, arrived()
 * files them by sequence number and takeArrived() hands them out as webrtcbin signals them.
 * Callers and GStreamer's threads meet in the maps, which mutex_ guards; sendOrder_ is taken
 * before mutex_.
 */
#include "DataChannelWire.h"

#include <gst/gst.h>
#include <gst/sctp/sctpreceivemeta.h>
#include <gst/sctp/sctpsendmeta.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <cstdio>

#include "ElementFactory.h"

namespace rtc {
namespace {

using Held = std::shared_ptr<DataChannelWire>;

// Each probe and signal handler owns its own heap-allocated shared_ptr, so the wire lives as long
// as one of them is attached. The matching release runs when the probe or handler is removed.
gpointer hold(const Held& wire) { return new Held(wire); }
void release(gpointer data) { delete static_cast<Held*>(data); }
void releaseClosure(gpointer data, GClosure*) { release(data); }

bool isEmptyKind(uint32_t ppid) {
  return ppid == DataChannelWire::kStringEmpty || ppid == DataChannelWire::kBinaryEmpty;
}

// "sink_3" / "src_3" -> 3.
int streamOf(GstPad* pad, const char* format) {
  unsigned stream = 0;
  gchar* name = gst_pad_get_name(pad);
  bool parsed = name && std::sscanf(name, format, &stream) == 1;
  g_free(name);
  return parsed ? static_cast<int>(stream) : -1;
}

}  // namespace

// Pad probes and element signals: they run on GStreamer's threads.
struct DataChannelWire::Probes {
  static GstPadProbeReturn outgoing(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& wire = *static_cast<Held*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstSctpSendMeta* meta = buffer ? gst_sctp_buffer_get_send_meta(buffer) : nullptr;
    // Control messages do not come from send() and have no queued identifier. Taking one for them
    // would shift the identifiers of all later messages on the stream.
    if (!meta || meta->ppid == kControl) return GST_PAD_PROBE_OK;
    auto ppid = wire->takeOutgoing(streamOf(pad, "sink_%u"));
    // Text enters webrtcbin as bytes and so gets here marked 53; the queue says 51 and the buffer
    // is rewritten. Binary data with content already matches and passes untouched.
    if (!ppid || (*ppid == meta->ppid && !isEmptyKind(*ppid))) return GST_PAD_PROBE_OK;
    // An empty message still travels as one byte, which the receiver ignores.
    GstBuffer* rewritten = nullptr;
    if (isEmptyKind(*ppid)) {
      const guint8 zero = 0;
      rewritten = gst_buffer_new_memdup(&zero, 1);
    } else {
      // Only the memory is taken over, not the metadata, so the new buffer carries just the send
      // meta added below.
      rewritten = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_MEMORY, 0, gst_buffer_get_size(buffer));
    }
    gst_sctp_buffer_add_send_meta(rewritten, *ppid, meta->ordered, meta->pr, meta->pr_param);
    // The probe owns the buffer it was given: it releases the old one and leaves its reference to
    // the new one in the probe info.
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = rewritten;
    return GST_PAD_PROBE_OK;
  }

  static GstPadProbeReturn incoming(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& wire = *static_cast<Held*>(data);
    GstBuffer* piece = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!piece || !gst_sctp_buffer_get_receive_meta(piece)) return GST_PAD_PROBE_OK;
    // The pad's reference goes to the wire; a held piece goes no further.
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    const int stream = streamOf(pad, "src_%u");
    Joined joined = wire->join(stream, piece);
    // HANDLED tells the pad that the buffer was consumed, so the pad does not release a piece that
    // now belongs to the wire.
    if (!joined.buffer) return GST_PAD_PROBE_HANDLED;
    GST_PAD_PROBE_INFO_DATA(info) = joined.buffer;
    const guint32 ppid = gst_sctp_buffer_get_receive_meta(joined.buffer)->ppid;
    GstMapInfo map;
    if (!gst_buffer_map(joined.buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
    auto message = messageOf(ppid, map.data, map.size);
    gst_buffer_unmap(joined.buffer, &map);
    // Filed before the buffer moves on, so the message is in the inbox by the time webrtcbin
    // signals it.
    wire->arrived(stream, joined.order, std::move(message));
    return GST_PAD_PROBE_OK;
  }

  static GstPadProbeReturn packets(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& wire = *static_cast<Held*>(data);
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info)) wire->packetIn(buffer);
    return GST_PAD_PROBE_OK;
  }

  static void encoderPadAdded(GstElement*, GstPad* pad, gpointer data) {
    (*static_cast<Held*>(data))->probeEncoderPad(pad);
  }
  static void decoderPadAdded(GstElement*, GstPad* pad, gpointer data) {
    (*static_cast<Held*>(data))->probeDecoderPad(pad);
  }

  static void deepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
    (*static_cast<Held*>(data))->elementAdded(element);
  }
};

uint32_t DataChannelWire::ppidOf(const DataBuffer& buffer) {
  if (buffer.data.empty()) return buffer.binary ? kBinaryEmpty : kStringEmpty;
  return buffer.binary ? kBinary : kString;
}

std::optional<DataBuffer> DataChannelWire::messageOf(uint32_t ppid, const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  switch (ppid) {
    case kString:
    case kStringPartial:
      return DataBuffer{std::string(bytes, size), false};
    case kBinary:
    case kBinaryPartial:
      return DataBuffer{std::string(bytes, size), true};
    case kStringEmpty:
      // The filler byte an empty message travels with is not passed on.
      return DataBuffer{{}, false};
    case kBinaryEmpty:
      return DataBuffer{{}, true};
    default:
      return std::nullopt;
  }
}

DataChannelWire::DataChannelWire() { g_weak_ref_init(&webrtc_, nullptr); }

DataChannelWire::~DataChannelWire() {
  for (auto& [stream, held] : held_)
    if (held) gst_buffer_unref(held);
  g_weak_ref_clear(&webrtc_);
}

std::shared_ptr<DataChannelWire> DataChannelWire::watch(GstElement* webrtc) {
  std::shared_ptr<DataChannelWire> wire(new DataChannelWire());
  wire->self_ = wire;
  // A weak reference, because the handlers on webrtc hold the wire; a strong one back would keep
  // both alive for good.
  g_weak_ref_set(&wire->webrtc_, webrtc);
  // Connected before the walk over the existing children, so an element added in between is not
  // missed. elementAdded() does the same with pads.
  g_signal_connect_data(webrtc, "deep-element-added", G_CALLBACK(Probes::deepElementAdded), hold(wire),
                        releaseClosure, GConnectFlags(0));
  GstIterator* children = gst_bin_iterate_recurse(GST_BIN(webrtc));
  gst_iterator_foreach(
      children, [](const GValue* item, gpointer data) {
        static_cast<DataChannelWire*>(data)->elementAdded(GST_ELEMENT(g_value_get_object(item)));
      },
      wire.get());
  gst_iterator_free(children);
  return wire;
}

void DataChannelWire::elementAdded(GstElement* element) {
  const bool encoder = madeBy(element, "sctpenc");
  if (!encoder && !madeBy(element, "sctpdec")) return;
  auto self = self_.lock();
  if (!self) return;
  g_signal_connect_data(element, "pad-added",
                        encoder ? G_CALLBACK(Probes::encoderPadAdded) : G_CALLBACK(Probes::decoderPadAdded),
                        hold(self), releaseClosure, GConnectFlags(0));
  GstIterator* pads = gst_element_iterate_pads(element);
  auto each = encoder ? [](const GValue* item, gpointer data) {
    static_cast<DataChannelWire*>(data)->probeEncoderPad(GST_PAD(g_value_get_object(item)));
  } : [](const GValue* item, gpointer data) {
    static_cast<DataChannelWire*>(data)->probeDecoderPad(GST_PAD(g_value_get_object(item)));
  };
  gst_iterator_foreach(pads, each, this);
  gst_iterator_free(pads);
}

void DataChannelWire::probeEncoderPad(GstPad* pad) {
  auto self = self_.lock();
  if (!self || GST_PAD_DIRECTION(pad) != GST_PAD_SINK || streamOf(pad, "sink_%u") < 0) return;
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, Probes::outgoing, hold(self), release);
}

void DataChannelWire::probeDecoderPad(GstPad* pad) {
  auto self = self_.lock();
  if (!self) return;
  // The sink pad carries the raw SCTP packets, which show the message lengths; each src pad
  // carries the data of one stream.
  if (GST_PAD_DIRECTION(pad) == GST_PAD_SINK)
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, Probes::packets, hold(self), release);
  else if (streamOf(pad, "src_%u") >= 0)
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, Probes::incoming, hold(self), release);
}

void DataChannelWire::packetIn(GstBuffer* packet) {
  GstMapInfo map;
  if (!gst_buffer_map(packet, &map, GST_MAP_READ)) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lengths_.packetIn(map.data, map.size);
  }
  gst_buffer_unmap(packet, &map);
}

DataChannelWire::Joined DataChannelWire::join(int stream, GstBuffer* piece) {
  std::lock_guard<std::mutex> lock(mutex_);
  GstBuffer*& held = held_[stream];
  // Drops the partial message and stops waiting for lost ones. Slots marked filled without a
  // message are later removed by takeArrived() and deliver nothing.
  auto giveUp = [&] {
    if (held) gst_buffer_unref(held);
    held = nullptr;
    lengths_.giveUp(stream);
    // What waits for a message that will not come goes on.
    for (Slot& slot : arrived_[stream].slots) slot.filled = true;
  };
  // Without usable lengths each piece goes on by itself and without a sequence number, so
  // arrived() appends it as a message of its own.
  if (!lengths_.joinable(stream)) {
    giveUp();
    return {piece, std::nullopt};
  }
  // With 65536 bytes held and a piece of 34464, have is 100000; the message is complete only if
  // the next expected length is exactly that.
  const size_t have = (held ? gst_buffer_get_size(held) : 0) + gst_buffer_get_size(piece);
  const auto next = lengths_.next(stream);
  // usrsctp sometimes hands out a later whole message while an earlier one
  // is incomplete; a short piece that does not end the next one is such.
  const size_t size = gst_buffer_get_size(piece);
  const bool endsNext = next && have == next->size;
  if (!endsNext && size < SctpMessageLengths::kPartialDeliveryPoint) {
    if (auto ahead = lengths_.takeWholeAhead(stream, size)) return {piece, ahead};
  }
  // gst_buffer_append() takes both references, so held must be cleared and not released.
  GstBuffer* joined = held ? gst_buffer_append(held, piece) : piece;
  held = nullptr;
  if (next && have == next->size) {
    lengths_.delivered(stream);
    return {joined, next->ssn};
  }
  // The second limit, 262144 * 64 = 16777216 bytes, bounds what is held when no next length is
  // known.
  if ((next && have > next->size) || have > kMaxMessageSize * 64) {
    // Lost track of the boundaries: what is held cannot be told apart.
    gst_buffer_unref(joined);
    giveUp();
    return {nullptr, std::nullopt};
  }
  held = joined;
  return {nullptr, std::nullopt};
}

uint64_t DataChannelWire::peerMaxMessageSize() const {
  auto* webrtc = static_cast<GstElement*>(g_weak_ref_get(const_cast<GWeakRef*>(&webrtc_)));
  if (!webrtc) return kDefaultPeerMaxMessageSize;
  GstWebRTCSCTPTransport* transport = nullptr;
  g_object_get(webrtc, "sctp-transport", &transport, nullptr);
  gst_object_unref(webrtc);
  // The default stands while webrtcbin has no SCTP transport yet.
  guint64 size = kDefaultPeerMaxMessageSize;
  if (transport) {
    g_object_get(transport, "max-message-size", &size, nullptr);
    gst_object_unref(transport);
  }
  return size;
}

bool DataChannelWire::send(GstWebRTCDataChannel* channel, const DataBuffer& buffer) {
  if (buffer.data.size() > peerMaxMessageSize()) return false;  // webrtcbin would close the channel
  gint stream = -1;
  g_object_get(channel, "id", &stream, nullptr);
  // Held across both the queueing and the call into webrtcbin, so identifiers and buffers keep the
  // same order. mutex_ is released before that call, since the outgoing probe needs it in
  // takeOutgoing().
  std::lock_guard<std::mutex> order(sendOrder_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outgoing_[stream].push_back(ppidOf(buffer));
  }
  GError* error = nullptr;
  GBytes* bytes = buffer.data.empty() ? nullptr : g_bytes_new(buffer.data.data(), buffer.data.size());
  gboolean sent = gst_webrtc_data_channel_send_data_full(channel, bytes, &error);
  if (bytes) g_bytes_unref(bytes);
  if (error) g_error_free(error);
  if (!sent) {
    // Nothing reached the probe for this message.
    std::lock_guard<std::mutex> lock(mutex_);
    auto& queue = outgoing_[stream];
    // The entry to undo is the last one, as sendOrder_ keeps other sends from adding behind it.
    // The queue can be empty if forget() ran in the meantime.
    if (!queue.empty()) queue.pop_back();
  }
  return sent;
}

std::optional<uint32_t> DataChannelWire::takeOutgoing(int stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = outgoing_.find(stream);
  if (found == outgoing_.end() || found->second.empty()) return std::nullopt;
  uint32_t ppid = found->second.front();
  found->second.pop_front();
  return ppid;
}

void DataChannelWire::arrived(int stream, std::optional<uint16_t> order, std::optional<DataBuffer> message) {
  std::lock_guard<std::mutex> lock(mutex_);
  Inbox& inbox = arrived_[stream];
  if (!order) {
    if (message) inbox.slots.push_back({std::nullopt, true, std::move(message)});
    return;
  }
  if (!inbox.nextOrder) inbox.nextOrder = 0;  // a stream starts at sequence number 0
  // Slots up to this message, empty for the ones still incomplete before it.
  while (static_cast<int16_t>(*order - *inbox.nextOrder) >= 0) inbox.slots.push_back(Slot{(*inbox.nextOrder)++, false, std::nullopt});
  for (Slot& slot : inbox.slots) {
    if (slot.order == order && !slot.filled) {
      // A control payload fills its slot too, with no message, so its sequence number does not
      // block those behind it.
      slot.filled = true;
      slot.message = std::move(message);
      return;
    }
  }
  // The stream started over: the message goes on behind the others.
  inbox.nextOrder = *order + 1;
  inbox.slots.push_back({order, true, std::move(message)});
}

std::optional<std::vector<DataBuffer>> DataChannelWire::takeArrived(int stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  Inbox& inbox = arrived_[stream];
  if (inbox.slots.empty()) return std::nullopt;
  ++inbox.signalled;
  std::vector<DataBuffer> due;
  auto& slots = inbox.slots;
  // Say A is incomplete and B behind it is whole. B's signal raises signalled to 1 but A blocks
  // the front; once A is filled, its signal makes the count 2 and both come out in order. Filled
  // slots without a message go without using up a signal.
  while (!slots.empty() && slots.front().filled && (!slots.front().message || inbox.signalled > 0)) {
    if (slots.front().message) {
      due.push_back(std::move(*slots.front().message));
      --inbox.signalled;
    }
    slots.pop_front();
  }
  return due;
}

void DataChannelWire::forget(int stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  outgoing_.erase(stream);
  // Erasing the inbox also clears its expected sequence number and signal count, so a later
  // channel on the same stream starts from 0.
  arrived_.erase(stream);
  auto held = held_.find(stream);
  if (held != held_.end() && held->second) gst_buffer_unref(held->second);
  if (held != held_.end()) held_.erase(held);
}

}  // namespace rtc
