/*
 * Attaches a processing chain to a pad, chosen by the encoding name in its caps, and falls back to
 * a discarding sink when no chain can be linked. On a video chain, a probe on the depayloader's
 * sink pad notes every packet it can map before the depayloader gets it. The appsink callback then
 * uses those notes to stamp the resulting frame and judge whether it is complete, so the two share
 * one SampleTarget. Audio is decoded and played inside the pipeline, and its stream object gets
 * the volume element and word of the first packet.
 */
#include "ReceivePath.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/video/video.h>

#include <chrono>
#include <optional>
#include <string>

#include "AccessUnitAssembler.h"
#include "PictureNumbers.h"
#include "PictureTimestamps.h"
#include "CodecTable.h"
#include "DecodeQueues.h"
#include "rtc/AudioReceiveStream.h"
#include "rtc/RtpTransceiver.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc {
namespace {

using WeakStream = std::weak_ptr<VideoReceiveStream>;

// What a video branch's probe and appsink share: the stream, what the
// packets said of the pictures, and for H.264/H.265 the joining of a
// picture's pieces. The depayloader pushes from inside its chain, so both run
// on the one streaming thread.
struct SampleTarget {
  SampleTarget(const std::string& codec, bool h26x, bool hevc) : pictures(h26x), numbers(codec), hevc(hevc) {}
  // Weak because the pad's probe holds this object while the stream is given a requester that
  // holds the pad; a strong reference could close a ring that is never freed.
  WeakStream stream;
  PictureTimestamps pictures;
  PictureNumbers numbers;
  // Set only for H.264 and H.265; samples of other codecs go to the stream just as the depayloader
  // delivers them.
  std::optional<AccessUnitAssembler> assembler;
  const bool hevc;
};
using SharedTarget = std::shared_ptr<SampleTarget>;

GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  // A null sample means the appsink has reached end of stream or is being stopped.
  if (!sample) return GST_FLOW_EOS;
  SampleTarget& target = **static_cast<SharedTarget*>(data);
  auto stream = target.stream.lock();
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (stream && buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    EncodedFrame frame;
    frame.data.assign(map.data, map.data + map.size);
    frame.keyFrame = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    const bool marker = GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_MARKER);
    // The timestamp comes from the packets the probe noted, and the damage check below asks about
    // that same timestamp, so it has to be found first.
    frame.rtpTimestamp = target.pictures.timestampOf(marker);
    frame.complete = !target.pictures.damagedOutput(frame.rtpTimestamp);
    frame.receiveTimeUs = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    frame.codec = stream->codec();
    // The bytes were copied into the frame above, so the mapping can end before the frame is
    // handed on.
    gst_buffer_unmap(buffer, &map);
    if (target.assembler && target.pictures.seenAny()) {
      for (EncodedFrame& picture : target.assembler->add(std::move(frame), marker)) {
        // The flag can only be lowered here: a picture that arrived without the delta flag but
        // holds no key picture becomes false, while one already marked as delta stays false.
        picture.keyFrame = picture.keyFrame && AccessUnitAssembler::holdsKeyPicture(picture.data, target.hevc);
        stream->onAccessUnit(std::move(picture));
      }
    } else {
      stream->onAccessUnit(std::move(frame));
    }
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

GstPadProbeReturn onRtpPacket(GstPad*, GstPadProbeInfo* info, gpointer data) {
  SampleTarget& target = **static_cast<SharedTarget*>(data);
  GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (buffer && gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
    const uint16_t sequence = gst_rtp_buffer_get_seq(&rtp);
    const uint32_t timestamp = gst_rtp_buffer_get_timestamp(&rtp);
    const bool marker = gst_rtp_buffer_get_marker(&rtp);
    const guint payloadBytes = gst_rtp_buffer_get_payload_len(&rtp);
    // An empty payload alone is not enough: without the padding bit the packet still goes to
    // onPacket.
    const bool paddingOnly = payloadBytes == 0 && gst_rtp_buffer_get_padding(&rtp);
    const bool beginsNext =
        target.numbers.follows(static_cast<const uint8_t*>(gst_rtp_buffer_get_payload(&rtp)), payloadBytes);
    // The payload pointer is valid only while mapped, so beginsNext is worked out before this
    // call.
    gst_rtp_buffer_unmap(&rtp);
    // webrtcbin gives every bundled stream the loss of one jitter buffer, so
    // each stream counts its own.
    auto stream = target.stream.lock();
    // A packet rtprtxreceive restored that the jitter buffer let through filled
    // a gap: a retransmission. Padding and probes of packets already here stop
    // at rtprtxreceive or at the jitter buffer.
    if (stream && GST_BUFFER_FLAG_IS_SET(buffer, GST_RTP_BUFFER_FLAG_RETRANSMISSION))
      stream->onRetransmission(payloadBytes);
    // Padding packets take up sequence numbers too, so they are counted here as well; leaving them
    // out would look like loss. With the stream gone, no loss is reported.
    const uint32_t lost = stream ? stream->onRtpSequence(sequence) : 0;
    if (paddingOnly) target.pictures.onPadding(timestamp, lost);
    else target.pictures.onPacket(timestamp, marker, lost, beginsNext);
  }
  return GST_PAD_PROBE_OK;
}

// Frees one heap-held shared pointer. The probe and the appsink own one each, so the SampleTarget
// lives until both have let go, in whichever order they are torn down.
void deleteTarget(gpointer data) { delete static_cast<SharedTarget*>(data); }

// Adds the elements to the pipeline, links them in order, and connects the pad to the first one.
// For {depay, filter, sink} the links are depay to filter, filter to sink, then pad to depay. A
// null element makes it return false before anything is added.
bool addAndLink(GstBin* pipeline, GstPad* pad, std::initializer_list<GstElement*> chain) {
  for (GstElement* element : chain) {
    if (!element) {
      // The elements still carry floating references. Sinking each one and then dropping it frees
      // the elements that were created when another in the chain could not be.
      for (GstElement* other : chain)
        if (other) gst_object_unref(gst_object_ref_sink(other));
      return false;
    }
  }
  GstElement* previous = nullptr;
  for (GstElement* element : chain) {
    gst_bin_add(pipeline, element);
    if (previous && !gst_element_link(previous, element)) return false;
    previous = element;
  }
  // The elements are brought to the pipeline's state before the pad is linked, so the first buffer
  // does not meet an element that is still stopped.
  for (GstElement* element : chain) gst_element_sync_state_with_parent(element);
  GstPad* sink = gst_element_get_static_pad(*chain.begin(), "sink");
  bool linked = gst_pad_link(pad, sink) == GST_PAD_LINK_OK;
  gst_object_unref(sink);
  // The new branch may change the pipeline's latency; this message asks whoever handles the bus to
  // have it recalculated.
  if (linked) gst_element_post_message(GST_ELEMENT(pipeline), gst_message_new_latency(GST_OBJECT(pipeline)));
  return linked;
}

}  // namespace

bool ReceivePath::link(GstBin* pipeline, GstPad* pad, RtpTransceiver& transceiver, DecodeQueues& queues,
                       const std::shared_ptr<TaskThread>& signaling) {
  GstCaps* caps = gst_pad_get_current_caps(pad);
  // A pad that has not negotiated yet has no current caps, so what it could carry is asked
  // instead.
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
  // Copied into a string because the structure's text goes away with the caps released below. A
  // missing name becomes empty.
  std::string name = s && gst_structure_get_string(s, "encoding-name") ? gst_structure_get_string(s, "encoding-name") : "";
  guint ssrc = 0;
  if (s) gst_structure_get_uint(s, "ssrc", &ssrc);
  if (caps) gst_caps_unref(caps);
  // A description without "a=ssrc" leaves the sender's SSRC to the media.
  if (ssrc && !transceiver.remoteSsrc()) transceiver.setRemoteSsrc(ssrc);
  const CodecInfo* codec = findCodec(name);
  bool linked = false;
  if (codec && codec->kind == MediaKind::kVideo)
    linked = linkVideo(pipeline, pad, transceiver, queues, codec->name, ssrc);
  else if (codec && codec->kind == MediaKind::kAudio)
    linked = linkAudio(pipeline, pad, transceiver, signaling);
  // A pad left without a peer would answer each push with a not-linked error, which travels
  // upstream; draining gives the data somewhere to go.
  if (!linked) drain(pipeline, pad);
  return linked;
}

bool ReceivePath::linkVideo(GstBin* pipeline, GstPad* pad, RtpTransceiver& transceiver,
                            DecodeQueues& queues, const char* codecName, unsigned ssrc) {
  // The caller passes a name taken from the codec table itself, so this lookup finds its entry and
  // is not checked for null.
  const CodecInfo* codec = findCodec(codecName);
  // A new pad on the same m-line (the sender's SSRC changed) feeds the stream
  // the sinks already watch.
  auto stream = transceiver.videoReceiveStream();
  // The existing stream is kept only while the codec stays the same; a change of codec gets a new
  // stream and the next decode queue.
  if (!stream || stream->codec() != codec->name)
    stream = std::make_shared<VideoReceiveStream>(codec->name, transceiver.mid().value_or(""), queues.next(),
                                                  queues.decoders());
  else {
    stream->clearBufferAndRequestKeyFrame(false);
    // A new SSRC numbers its packets from an unrelated start, say 60000 after 120, and that jump
    // must not be counted as loss.
    stream->restartSequence();
  }
  if (transceiver.remoteSsrc()) stream->setRemoteSsrc(transceiver.remoteSsrc());
  else if (ssrc) stream->setRemoteSsrc(ssrc);
  GstElement* depay = gst_element_factory_make(codec->depayloader, nullptr);
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  const bool h26x = codec->name == std::string("H264") || codec->name == std::string("H265");
  // For the other codecs the filter keeps its default caps and lets everything through.
  if (filter && h26x) {
    GstCaps* au = gst_caps_new_simple(codec->name == std::string("H264") ? "video/x-h264" : "video/x-h265",
                                      "stream-format", G_TYPE_STRING, "byte-stream", "alignment",
                                      G_TYPE_STRING, "au", nullptr);
    g_object_set(filter, "caps", au, nullptr);
    gst_caps_unref(au);
  }
  auto samples = std::make_shared<SampleTarget>(codec->name, h26x, codec->name == std::string("H265"));
  samples->stream = stream;
  if (h26x) samples->assembler.emplace();
  if (sink) {
    // Frames are handed over as they arrive rather than at their clock time, the state change does
    // not wait for a first buffer, and the queue has no limit. Signals stay off because callbacks
    // are used.
    g_object_set(sink, "sync", FALSE, "async", FALSE, "max-buffers", 0u, "emit-signals", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new SharedTarget(samples), deleteTarget);
  }
  if (depay) {
    // A key frame is asked of the sender with an upstream force-key-unit
    // event, which the RTP session turns into a PLI.
    GstPad* depaySink = gst_element_get_static_pad(depay, "sink");
    // Takes over the reference from gst_element_get_static_pad. The requester copies this pointer,
    // so the pad stays valid for as long as the requester exists.
    std::shared_ptr<GstPad> target(depaySink, [](GstPad* p) { gst_object_unref(p); });
    if (queues.keyFrameRequests()) {
      stream->setKeyFrameRequester([target] {
        // Pushed from the depayloader's sink pad, the event travels upstream.
        gst_pad_push_event(target.get(), gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
      });
    }
    gst_pad_add_probe(depaySink, GST_PAD_PROBE_TYPE_BUFFER, onRtpPacket, new SharedTarget(samples), deleteTarget);
  }
  // On failure the transceiver keeps the streams it had, and link() drains the pad.
  if (!addAndLink(pipeline, pad, {depay, filter, sink})) return false;
  transceiver.setReceiveStreams(stream, nullptr);
  return true;
}

bool ReceivePath::linkAudio(GstBin* pipeline, GstPad* pad, RtpTransceiver& transceiver,
                            const std::shared_ptr<TaskThread>& signaling) {
  GstElement* depay = gst_element_factory_make("rtpopusdepay", nullptr);
  GstElement* decoder = gst_element_factory_make("opusdec", nullptr);
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resample = gst_element_factory_make("audioresample", nullptr);
  GstElement* volume = gst_element_factory_make("volume", nullptr);
  GstElement* output = gst_element_factory_make("autoaudiosink", nullptr);
  // The output bin then handles its inner sink's asynchronous state change itself, so the pipeline
  // around it does not have to wait.
  if (output) g_object_set(output, "async-handling", TRUE, nullptr);
  if (!volume) return false;
  // No bin owns the volume element yet; this reference holds it while the stream is being
  // constructed.
  gst_object_ref(volume);
  auto stream = std::make_shared<AudioReceiveStream>(transceiver.mid().value_or(""), volume, signaling);
  gst_object_unref(volume);
  if (depay) {
    GstPad* depaySink = gst_element_get_static_pad(depay, "sink");
    gst_pad_add_probe(depaySink, GST_PAD_PROBE_TYPE_BUFFER,
                      [](GstPad*, GstPadProbeInfo*, gpointer data) {
                        if (auto alive = static_cast<std::weak_ptr<AudioReceiveStream>*>(data)->lock())
                          alive->packetArrived();
                        // The first packet passes on and the probe is removed, which also frees
                        // its weak pointer, so the arrival is reported at most once per pad.
                        return GST_PAD_PROBE_REMOVE;
                      },
                      new std::weak_ptr<AudioReceiveStream>(stream),
                      [](gpointer data) { delete static_cast<std::weak_ptr<AudioReceiveStream>*>(data); });
    gst_object_unref(depaySink);
  }
  bool linked = addAndLink(pipeline, pad, {depay, decoder, convert, resample, volume, output});
  if (linked) transceiver.setReceiveStreams(nullptr, stream);
  return linked;
}

void ReceivePath::drain(GstBin* pipeline, GstPad* pad) {
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  // Buffers are discarded on arrival, without waiting for the clock or holding up a state change.
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  addAndLink(pipeline, pad, {sink});
}

}  // namespace rtc
