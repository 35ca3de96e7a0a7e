#include "DataChannelWire.h"

#include <gst/gst.h>
#include <gst/sctp/sctpreceivemeta.h>
#include <gst/sctp/sctpsendmeta.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <cstdio>

namespace rtc {
namespace {

using Held = std::shared_ptr<DataChannelWire>;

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

std::string factoryOf(GstElement* element) {
  GstElementFactory* factory = gst_element_get_factory(element);
  return factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
}

}  // namespace

// Pad probes and element signals: they run on GStreamer's threads.
struct DataChannelWire::Probes {
  static GstPadProbeReturn outgoing(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& wire = *static_cast<Held*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstSctpSendMeta* meta = buffer ? gst_sctp_buffer_get_send_meta(buffer) : nullptr;
    if (!meta || meta->ppid == kControl) return GST_PAD_PROBE_OK;
    auto ppid = wire->takeOutgoing(streamOf(pad, "sink_%u"));
    if (!ppid || (*ppid == meta->ppid && !isEmptyKind(*ppid))) return GST_PAD_PROBE_OK;
    // An empty message still travels as one byte, which the receiver ignores.
    GstBuffer* rewritten = nullptr;
    if (isEmptyKind(*ppid)) {
      const guint8 zero = 0;
      rewritten = gst_buffer_new_memdup(&zero, 1);
    } else {
      rewritten = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_MEMORY, 0, gst_buffer_get_size(buffer));
    }
    gst_sctp_buffer_add_send_meta(rewritten, *ppid, meta->ordered, meta->pr, meta->pr_param);
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = rewritten;
    return GST_PAD_PROBE_OK;
  }

  static GstPadProbeReturn incoming(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& wire = *static_cast<Held*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstSctpReceiveMeta* meta = buffer ? gst_sctp_buffer_get_receive_meta(buffer) : nullptr;
    if (!meta) return GST_PAD_PROBE_OK;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
    auto message = messageOf(meta->ppid, map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    if (message) wire->arrived(streamOf(pad, "src_%u"), std::move(*message));
    return GST_PAD_PROBE_OK;
  }

  static void padAdded(GstElement*, GstPad* pad, gpointer data) { (*static_cast<Held*>(data))->probePad(pad); }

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
      return DataBuffer{{}, false};
    case kBinaryEmpty:
      return DataBuffer{{}, true};
    default:
      return std::nullopt;
  }
}

DataChannelWire::DataChannelWire() { g_weak_ref_init(&webrtc_, nullptr); }

DataChannelWire::~DataChannelWire() { g_weak_ref_clear(&webrtc_); }

std::shared_ptr<DataChannelWire> DataChannelWire::watch(GstElement* webrtc) {
  std::shared_ptr<DataChannelWire> wire(new DataChannelWire());
  wire->self_ = wire;
  g_weak_ref_set(&wire->webrtc_, webrtc);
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
  const std::string factory = factoryOf(element);
  if (factory != "sctpenc" && factory != "sctpdec") return;
  auto self = self_.lock();
  if (!self) return;
  g_signal_connect_data(element, "pad-added", G_CALLBACK(Probes::padAdded), hold(self), releaseClosure,
                        GConnectFlags(0));
  GstIterator* pads = gst_element_iterate_pads(element);
  gst_iterator_foreach(
      pads, [](const GValue* item, gpointer data) {
        static_cast<DataChannelWire*>(data)->probePad(GST_PAD(g_value_get_object(item)));
      },
      this);
  gst_iterator_free(pads);
}

void DataChannelWire::probePad(GstPad* pad) {
  auto self = self_.lock();
  if (!self) return;
  const bool out = GST_PAD_DIRECTION(pad) == GST_PAD_SINK;
  if ((out ? streamOf(pad, "sink_%u") : streamOf(pad, "src_%u")) < 0) return;
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, out ? Probes::outgoing : Probes::incoming, hold(self),
                    release);
}

uint64_t DataChannelWire::peerMaxMessageSize() const {
  auto* webrtc = static_cast<GstElement*>(g_weak_ref_get(const_cast<GWeakRef*>(&webrtc_)));
  if (!webrtc) return kDefaultPeerMaxMessageSize;
  GstWebRTCSCTPTransport* transport = nullptr;
  g_object_get(webrtc, "sctp-transport", &transport, nullptr);
  gst_object_unref(webrtc);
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

void DataChannelWire::arrived(int stream, DataBuffer message) {
  std::lock_guard<std::mutex> lock(mutex_);
  arrived_[stream].push_back(std::move(message));
}

std::optional<DataBuffer> DataChannelWire::takeArrived(int stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = arrived_.find(stream);
  if (found == arrived_.end() || found->second.empty()) return std::nullopt;
  DataBuffer message = std::move(found->second.front());
  found->second.pop_front();
  return message;
}

void DataChannelWire::forget(int stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  outgoing_.erase(stream);
  arrived_.erase(stream);
}

}  // namespace rtc
