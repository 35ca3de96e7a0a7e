/*
 * Builds the sending half of a transceiver as one bin: source, converters, valve, encoder and RTP
 * payloader, linked to a webrtcbin pad. video() and audio() assemble the chain, and attach() adds
 * the packet probes, exposes the bin's output, puts it in the pipeline and starts it. Pad probes
 * on the streaming threads feed the counters that stats(), framesEncoded() and nextSeqnum() read.
 * detach() undoes it all in reverse, and a sender that fails half way is cleaned up by its
 * destructor through the same path.
 */
#include "MediaSender.h"

#include <gst/gst.h>
#include <gst/rtp/rtp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <sys/stat.h>

#include "CodecTable.h"

namespace rtc {
namespace {

// Slices (and threads) per picture of the H.264 encoders: enough for 720p in
// a few milliseconds, few enough to cost little compression.
constexpr guint kSliceThreads = 4;

// About 200 ms of 48 kHz stereo: what a stalled sender may hold of pushed audio.
constexpr guint64 kPushedQueueBytes = 48000 * 2 * 2 / 5;

// Null when the factory is not installed; linkAll() turns that into an error later. The bin owns
// the element, so the pointer is only borrowed.
GstElement* make(GstElement* bin, const char* factory) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (element) gst_bin_add(GST_BIN(bin), element);
  return element;
}

bool exists(const char* factory) {
  GstElementFactory* found = gst_element_factory_find(factory);
  if (found) gst_object_unref(found);
  return found != nullptr;
}

// Takes over the caller's reference to the caps.
GstElement* capsFilter(GstElement* bin, GstCaps* caps) {
  GstElement* filter = make(bin, "capsfilter");
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  return filter;
}

// Fails on the first null element or refused link, so one call reports both missing plugins and
// formats that do not fit.
bool linkAll(std::initializer_list<GstElement*> chain) {
  GstElement* previous = nullptr;
  for (GstElement* element : chain) {
    if (!element) return false;
    if (previous && !gst_element_link(previous, element)) return false;
    previous = element;
  }
  return true;
}

// Carries the SSRC, timestamp and sequence number over from the continuity, so the receiver can
// see one unbroken stream. The casts matter: g_object_set reads variadic arguments by the
// property's type.
void configurePayloader(GstElement* payloader, int payloadType, const SendContinuity& continuity) {
  g_object_set(payloader, "pt", guint(payloadType), "ssrc", guint(continuity.ssrc), "timestamp-offset",
               guint(continuity.timestampOffset), "seqnum-offset", gint(continuity.seqnumOffset), nullptr);
}

// True only for a caps event with both width and height. The caps belong to the event and are not
// released.
bool sizeOf(GstEvent* event, int* width, int* height) {
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return false;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  const GstStructure* s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  return s && gst_structure_get_int(s, "width", width) && gst_structure_get_int(s, "height", height);
}

// Where a buffer stands in the stream: the encoder may shift its output
// timestamps (x264enc keeps decode times clear of zero) and its segment with them.
uint64_t runningTime(GstPad* pad, GstBuffer* buffer) {
  // Without a timestamp, a segment or a time format there is no position, and the counters get
  // kNoTimestamp.
  if (!GST_BUFFER_PTS_IS_VALID(buffer)) return VideoSendCounters::kNoTimestamp;
  GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
  if (!event) return VideoSendCounters::kNoTimestamp;
  const GstSegment* segment = nullptr;
  gst_event_parse_segment(event, &segment);
  // A PTS of 1000 h + 40 ms in a segment that starts at 1000 h gives 40 ms, as does the unshifted
  // source frame. That makes times comparable on both sides of the encoder.
  guint64 time = segment->format == GST_FORMAT_TIME
                     ? gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer))
                     : GST_CLOCK_TIME_NONE;
  // The segment points into the event, so the event is released only after the conversion.
  gst_event_unref(event);
  return time == GST_CLOCK_TIME_NONE ? VideoSendCounters::kNoTimestamp : time;
}

// The probes below run on streaming threads: they only count.
GstPadProbeReturn onSourceOutput(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* counters = static_cast<VideoSendCounters*>(data);
  int width = 0, height = 0;
  // The probe sees buffers and events through the same data pointer, so the type must be checked
  // before the cast.
  if (GstBuffer* buffer = (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) ? GST_PAD_PROBE_INFO_BUFFER(info) : nullptr)
    counters->sourceFrame(runningTime(pad, buffer), g_get_monotonic_time());
  else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info); event && sizeOf(event, &width, &height))
    counters->sourceSize(width, height);
  return GST_PAD_PROBE_OK;
}

// Sits behind videorate, the valve and the leaky queue, so it counts the frames that really reach
// the encoder.
GstPadProbeReturn onEncoderInput(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* counters = static_cast<VideoSendCounters*>(data);
  int width = 0, height = 0;
  if (GstBuffer* buffer = (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) ? GST_PAD_PROBE_INFO_BUFFER(info) : nullptr)
    counters->encoderInput(runningTime(pad, buffer), g_get_monotonic_time());
  else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info); event && sizeOf(event, &width, &height))
    counters->encoderSize(width, height);
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onEncoderOutput(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  // A buffer without the delta flag is a key frame.
  if (buffer)
    static_cast<VideoSendCounters*>(data)->encoderOutput(runningTime(pad, buffer), gst_buffer_get_size(buffer),
                                                         !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT),
                                                         g_get_monotonic_time());
  return GST_PAD_PROBE_OK;
}

std::string videoEncoderFor(const std::string& codec, const std::string& wanted) {
  if (codec == "VP8") return "vp8enc";
  if (codec == "VP9") return "vp9enc";
  if (codec == "H265") return "x265enc";
  if (!wanted.empty()) return wanted;
  return exists("x264enc") ? "x264enc" : "openh264enc";
}

}  // namespace

std::unique_ptr<MediaSender> MediaSender::video(GstElement* pipeline, GstPad* webrtcPad, const std::string& codec,
                                                int payloadType, const std::string& profileLevelId,
                                                const SendContinuity& continuity,
                                                const VideoSourceConfig& config, bool active, RtcError* error) {
  std::unique_ptr<MediaSender> sender(new MediaSender(pipeline, webrtcPad));
  // The sender keeps its own reference beside the pipeline's, so the bin outlives its removal in
  // detach() until the destructor.
  sender->bin_ = static_cast<GstElement*>(gst_object_ref_sink(gst_bin_new(nullptr)));
  GstElement* bin = sender->bin_;
  struct stat fileInfo;
  // A camera is used only if its device path exists at this moment; otherwise the moving test
  // pattern is sent.
  bool camera = config.kind == VideoSourceConfig::Kind::kCamera && !config.device.empty() &&
                stat(config.device.c_str(), &fileInfo) == 0;
  sender->video_ = true;
  GstElement* source = make(bin, camera ? "v4l2src" : "videotestsrc");
  if (camera) g_object_set(source, "device", config.device.c_str(), nullptr);
  else g_object_set(source, "is-live", TRUE, nullptr), gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
  GstElement* convert = make(bin, "videoconvert");
  GstElement* scale = make(bin, "videoscale");
  GstElement* rate = make(bin, "videorate");
  // Fixes format, size and frame rate ahead of the encoder, whatever the source delivers.
  GstElement* raw = capsFilter(bin, gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                                        G_TYPE_INT, config.width, "height", G_TYPE_INT, config.height,
                                                        "framerate", GST_TYPE_FRACTION, config.fps, 1, nullptr));
  // Placed before the encoder, so an inactive sender spends no time on encoding.
  sender->valve_ = make(bin, "valve");
  GstElement* queue = make(bin, "queue");
  // Holds at most two frames, with the time and byte limits off. When the encoder falls behind,
  // the oldest frame is dropped, which bounds the delay. The queue also gives the encoder a thread
  // of its own, so it does not block the source.
  if (queue) g_object_set(queue, "max-size-buffers", 2u, "max-size-time", guint64(0), "max-size-bytes", 0u, nullptr),
             gst_util_set_object_arg(G_OBJECT(queue), "leaky", "downstream");
  sender->encoderName_ = videoEncoderFor(codec, config.encoder);
  sender->encoder_ = make(bin, sender->encoderName_.c_str());
  GstElement* encoder = sender->encoder_;
  GstElement* encoded = nullptr;
  // A key frame at least every two seconds: 30 fps gives 60. The lower bound keeps the value valid
  // for a zero frame rate.
  int keyInterval = std::max(1, config.fps * 2);
  if (encoder && sender->encoderName_ == "x264enc") {
    gst_util_set_object_arg(G_OBJECT(encoder), "tune", "zerolatency");
    gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset", "ultrafast");
    // Threads share the slices of one picture, so each frame comes out
    // before the next goes in (frame threads hold one frame each); no
    // lookahead, no B-frames. A property set here overrides the tune.
    g_object_set(encoder, "key-int-max", guint(keyInterval), "sliced-threads", TRUE, "threads", kSliceThreads,
                 "rc-lookahead", 0, "sync-lookahead", 0, "bframes", 0u, "b-adapt", FALSE, nullptr);
    // Alignment "au" makes each buffer one whole picture, so the probe on the encoder's output can
    // count buffers as frames.
    encoded = capsFilter(bin, gst_caps_new_simple("video/x-h264", "profile", G_TYPE_STRING, "constrained-baseline",
                                                  "stream-format", G_TYPE_STRING, "byte-stream", "alignment",
                                                  G_TYPE_STRING, "au", nullptr));
  } else if (encoder && sender->encoderName_ == "x265enc") {
    gst_util_set_object_arg(G_OBJECT(encoder), "tune", "zerolatency");
    gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset", "ultrafast");
    g_object_set(encoder, "key-int-max", keyInterval, nullptr);
    encoded = capsFilter(bin, gst_caps_new_simple("video/x-h265", "stream-format", G_TYPE_STRING, "byte-stream",
                                                  "alignment", G_TYPE_STRING, "au", nullptr));
  } else if (encoder && sender->encoderName_ == "openh264enc") {
    // Threads work on slices of one picture too.
    g_object_set(encoder, "gop-size", guint(keyInterval), "multi-thread", kSliceThreads, "num-slices", kSliceThreads,
                 nullptr);
    gst_util_set_object_arg(G_OBJECT(encoder), "slice-mode", "n-slices");
    encoded = capsFilter(bin, gst_caps_new_simple("video/x-h264", "stream-format", G_TYPE_STRING, "byte-stream",
                                                  "alignment", G_TYPE_STRING, "au", nullptr));
  } else if (encoder) {
    // libvpx's VP8 encoder threads spin while they wait for each other: on a
    // busy machine two of them encoded a fifth of the frames while burning
    // more CPU than one, which encodes a realtime 720p frame in a few ms.
    g_object_set(encoder, "deadline", gint64(1), "cpu-used", 8, "keyframe-max-dist", keyInterval,
                 "lag-in-frames", 0, "threads", codec == "VP8" ? 1 : 2, nullptr);
    encoded = capsFilter(bin, gst_caps_new_empty_simple(codec == "VP9" ? "video/x-vp9" : "video/x-vp8"));
  }
  // An unknown codec leaves the payloader null, which linkAll() reports as unsupported.
  const CodecInfo* info = findCodec(codec);
  GstElement* payloader = info ? make(bin, info->payloader) : nullptr;
  if (payloader) {
    configurePayloader(payloader, payloadType, continuity);
    if (codec == "H264" || codec == "H265") {
      // The H.264 encoders put SPS and PPS before every key frame themselves;
      // the payloader's own copies would go before each slice of it, and
      // the receiver would cut the picture into one unit per slice there.
      g_object_set(payloader, "config-interval", codec == "H264" ? 0 : -1, nullptr);
      gst_util_set_object_arg(G_OBJECT(payloader), "aggregate-mode", "zero-latency");
    }
  }
  // The encoder's SPS names its own profile and level; the pinned
  // profile-level-id of the m-line is what the RTP caps must carry.
  GstElement* pinned = nullptr;
  if (payloader && codec == "H264" && !profileLevelId.empty()) {
    pinned = make(bin, "capssetter");
    if (pinned) {
      GstCaps* caps = gst_caps_new_simple("application/x-rtp", "profile-level-id", G_TYPE_STRING,
                                          profileLevelId.c_str(), nullptr);
      // Join with no replace merges this one field into the payloader's caps and leaves payload
      // type, SSRC and the rest as they are.
      g_object_set(pinned, "caps", caps, "join", TRUE, "replace", FALSE, nullptr);
      gst_caps_unref(caps);
    }
  }
  RtcError result;
  // Null entries for a missing encoder or payloader are caught here, so the steps above need not
  // report them.
  if (!linkAll({source, convert, scale, rate, raw, sender->valve_, queue, encoder, encoded, payloader}) ||
      (pinned && !gst_element_link(payloader, pinned)))
    result = RtcError::make(RtcError::Type::kUnsupported, "video send chain does not link for " + codec);
  else {
    // Must come before attach(), which starts the bin: the caps event with the picture size passes
    // early and would be missed.
    sender->watchSource(source);
    result = sender->attach(payloader, pinned ? pinned : payloader, continuity);
  }
  // A bitrate of zero or less is ignored by setBitrate() and leaves the encoder at its default.
  if (result.ok()) {
    sender->setActive(active);
    sender->setBitrate(config.bitrateBps);
  }
  // Also written on success, with an ok value, so the caller need not reset it.
  if (error) *error = result;
  // On failure the sender is destroyed here, and its destructor takes the bin out of the pipeline
  // if attach() had added it.
  return result.ok() ? std::move(sender) : nullptr;
}

std::unique_ptr<MediaSender> MediaSender::audio(GstElement* pipeline, GstPad* webrtcPad, int payloadType,
                                                const SendContinuity& continuity, const AudioSourceConfig& config, bool active,
                                                RtcError* error) {
  std::unique_ptr<MediaSender> sender(new MediaSender(pipeline, webrtcPad));
  sender->bin_ = static_cast<GstElement*>(gst_object_ref_sink(gst_bin_new(nullptr)));
  GstElement* bin = sender->bin_;
  // Checked before the bin joins the pipeline, so there is nothing to undo but the bin itself.
  if (!config.source && !config.testTone) {
    if (error) *error = RtcError::make(RtcError::Type::kInvalidParameter, "no audio source given");
    return nullptr;
  }
  // A pushed source wins over the test tone when both are given.
  GstElement* source = make(bin, config.source ? "appsrc" : "audiotestsrc");
  if (source && config.source) {
    // The limit is 48000 * 2 * 2 / 5 = 38400 bytes, a fifth of one second of 16-bit stereo.
    g_object_set(source, "is-live", TRUE, "format", GST_FORMAT_TIME, "max-bytes", guint64(kPushedQueueBytes), nullptr);
    // Drops the oldest audio when full, so a stall costs samples and not lasting delay.
    gst_util_set_object_arg(G_OBJECT(source), "leaky-type", "downstream");
  } else if (source) {
    g_object_set(source, "is-live", TRUE, "volume", 0.1, nullptr);
  }
  GstElement* convert = make(bin, "audioconvert");
  GstElement* resample = make(bin, "audioresample");
  sender->valve_ = make(bin, "valve");
  sender->encoderName_ = "opusenc";
  sender->encoder_ = make(bin, "opusenc");
  GstElement* payloader = make(bin, "rtpopuspay");
  if (payloader) configurePayloader(payloader, payloadType, continuity);
  RtcError result;
  // No caps filter is needed: the converter and resampler settle on a format that opusenc takes.
  if (!linkAll({source, convert, resample, sender->valve_, sender->encoder_, payloader}))
    result = RtcError::make(RtcError::Type::kUnsupported, "audio send chain does not link");
  else
    result = sender->attach(payloader, payloader, continuity);
  if (result.ok()) {
    sender->setActive(active);
    sender->setBitrate(config.bitrateBps);
    // Comes last, so that no audio is pushed before the chain is linked and started. The feed must
    // exist before it is registered as a sink.
    if (config.source) {
      sender->feed_ = std::make_unique<AppsrcAudioFeed>(source);
      sender->pushed_ = config.source;
      sender->pushed_->addSink(sender->feed_.get());
    }
  }
  if (error) *error = result;
  return result.ok() ? std::move(sender) : nullptr;
}

// Read from the payloader's negotiated caps, so it is 0 until the first caps have passed.
uint32_t MediaSender::ssrc() const {
  if (!payloader_) return 0;
  GstPad* pad = gst_element_get_static_pad(payloader_, "src");
  GstCaps* caps = gst_pad_get_current_caps(pad);
  guint value = 0;
  if (caps) gst_structure_get_uint(gst_caps_get_structure(caps, 0), "ssrc", &value);
  if (caps) gst_caps_unref(caps);
  gst_object_unref(pad);
  return value;
}

// The number that a following sender should start with. Before any packet it is the configured
// offset; afterwards it wraps at 16 bits, so 65535 is followed by 0.
int MediaSender::nextSeqnum() const {
  int last = lastSeqnum_.load();
  return last < 0 ? seqnumOffset_ : (last + 1) & 0xffff;
}

// Runs on the streaming thread for each buffer or buffer list that leaves the payloader.
void MediaSender::notePackets(GstPadProbeInfo* info) {
  GstBuffer* single = nullptr;
  GstBufferList* list = nullptr;
  guint count = 0;
  // Buffer and list share one pointer in the probe info, so the type check decides which it is.
  if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info); buffer && GST_IS_BUFFER(buffer)) {
    single = buffer;
    count = 1;
    // Counts whole RTP packets, headers included.
    bytesSent_ += gst_buffer_get_size(buffer);
  } else if ((list = GST_PAD_PROBE_INFO_BUFFER_LIST(info)) && gst_buffer_list_length(list) > 0) {
    count = gst_buffer_list_length(list);
    bytesSent_ += gst_buffer_list_calculate_size(list);
  }
  packetsSent_ += count;
  for (guint i = 0; i < count; ++i) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    // A packet that cannot be mapped stays in the packet and byte counts but adds no frame or
    // sequence number.
    if (!gst_rtp_buffer_map(single ? single : gst_buffer_list_get(list, i), GST_MAP_READ, &rtp)) continue;
    // A video frame's last packet carries the marker. The H.264 payloader's
    // own parameter sets before an asked-for key frame carry one too, with
    // that frame's timestamp: one frame per timestamp.
    const uint32_t timestamp = gst_rtp_buffer_get_timestamp(&rtp);
    // Markers at timestamps 9000, 9000 and 12000 count as two frames. anyFrameSent_ lets the first
    // one count even if its timestamp equals the initial value.
    if (video_ && gst_rtp_buffer_get_marker(&rtp) && (!anyFrameSent_ || timestamp != lastFrameTimestamp_)) {
      counters_.frameSent();
      anyFrameSent_ = true;
      lastFrameTimestamp_ = timestamp;
    }
    // Only the list's last packet matters, as nextSeqnum() continues from there.
    if (i + 1 == count) lastSeqnum_ = gst_rtp_buffer_get_seq(&rtp);
    gst_rtp_buffer_unmap(&rtp);
  }
}

// The probes keep a bare pointer to counters_, which holds because detach() stops the streaming
// threads before the members are destroyed.
void MediaSender::watchSource(GstElement* source) {
  const auto both = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);
  GstPad* output = gst_element_get_static_pad(source, "src");
  // Buffers give the frame times and downstream events the size, hence both types in one probe.
  gst_pad_add_probe(output, both, onSourceOutput, &counters_, nullptr);
  gst_object_unref(output);
  if (!encoder_) return;
  GstPad* input = gst_element_get_static_pad(encoder_, "sink");
  gst_pad_add_probe(input, both, onEncoderInput, &counters_, nullptr);
  gst_object_unref(input);
}

uint64_t MediaSender::framesEncoded() const { return counters_.stats(g_get_monotonic_time()).framesEncoded; }

// The counters know nothing of the encoder, so its name and the last accepted bitrate are filled
// in here.
SendStats MediaSender::stats() const {
  SendStats stats = counters_.stats(g_get_monotonic_time());
  stats.encoderImplementation = encoderName_;
  stats.targetBitrate = bitrate_;
  return stats;
}

// Packets are counted at the payloader, while last is the element whose output leaves the bin: the
// capssetter when the profile is pinned, else the payloader itself.
RtcError MediaSender::attach(GstElement* payloader, GstElement* last, const SendContinuity& continuity) {
  payloader_ = payloader;
  seqnumOffset_ = continuity.seqnumOffset;
  GstPad* packets = gst_element_get_static_pad(payloader, "src");
  // Payloaders may push single buffers or whole lists; leaving out either type would lose packets
  // from the counts.
  gst_pad_add_probe(packets, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                    [](GstPad*, GstPadProbeInfo* info, gpointer self) {
                      static_cast<MediaSender*>(self)->notePackets(info);
                      return GST_PAD_PROBE_OK;
                    },
                    this, nullptr);
  gst_object_unref(packets);
  if (encoder_) {
    GstPad* encoded = gst_element_get_static_pad(encoder_, "src");
    gst_pad_add_probe(encoded, GST_PAD_PROBE_TYPE_BUFFER, onEncoderOutput, &counters_, nullptr);
    gst_object_unref(encoded);
  }
  GstPad* source = gst_element_get_static_pad(last, "src");
  // A pad inside the bin cannot be linked to one outside it, so a ghost pad carries it across the
  // border.
  GstPad* ghost = gst_ghost_pad_new("src", source);
  gst_object_unref(source);
  gst_element_add_pad(bin_, ghost);
  // Comes before the link, as GStreamer refuses to link pads whose elements share no common
  // parent.
  gst_bin_add(GST_BIN(pipeline_), bin_);
  // An error from here on leaves the bin in the pipeline; the destructor takes it out again.
  if (!webrtcPad_) return RtcError::make(RtcError::Type::kInvalidState, "transceiver cannot send");
  if (gst_pad_is_linked(webrtcPad_)) return RtcError::make(RtcError::Type::kInvalidState, "a source is attached");
  if (gst_pad_link(ghost, webrtcPad_) != GST_PAD_LINK_OK)
    return RtcError::make(RtcError::Type::kInternal, "source does not link to webrtcbin");
  // Set only after a successful link, so detach() does not try to unlink a pad that another source
  // holds.
  linked_ = true;
  // The bin starts out stopped. Starting it after the link keeps the first buffers from meeting an
  // unlinked pad, which would stop the source with an error.
  gst_element_sync_state_with_parent(bin_);
  // A source added to a running pipeline needs the latency worked out again.
  gst_element_post_message(pipeline_, gst_message_new_latency(GST_OBJECT(pipeline_)));
  return {};
}

MediaSender::~MediaSender() {
  detach();
  if (bin_) gst_object_unref(bin_);
}

// Can be called more than once: each step checks whether it still has something to undo, so the
// destructor may follow an explicit call.
void MediaSender::detach() {
  if (pushed_) pushed_->removeSink(feed_.get());  // no push runs into the appsrc after this
  pushed_.reset();
  if (!bin_) return;
  // Unlinking frees the webrtcbin pad, so a later sender can be attached to it.
  if (linked_) {
    GstPad* ghost = gst_element_get_static_pad(bin_, "src");
    if (ghost) {
      gst_pad_unlink(ghost, webrtcPad_);
      gst_object_unref(ghost);
    }
    linked_ = false;
  }
  // Joins the bin's streaming threads: no packet leaves after this.
  gst_element_set_state(bin_, GST_STATE_NULL);
  // The bin has no parent if attach() never ran or an earlier call removed it. It is stopped
  // first, since an element must not be released while running.
  if (GST_OBJECT_PARENT(bin_)) gst_bin_remove(GST_BIN(pipeline_), bin_);
}

void MediaSender::setActive(bool active) {
  // Dropping at the valve leaves source and link in place, so sending resumes without new
  // negotiation.
  if (valve_) g_object_set(valve_, "drop", !active, nullptr);
}

// Returns false and keeps the old rate when there is no encoder or the value is not positive.
bool MediaSender::setBitrate(int bps) {
  if (!encoder_ || bps <= 0) return false;
  // x264enc and x265enc count in kbit/s, the others in bit/s: 1500000 becomes 1500, and a value
  // under 1000 is raised to 1 instead of rounding to 0.
  if (encoderName_ == "x264enc" || encoderName_ == "x265enc") g_object_set(encoder_, "bitrate", guint(std::max(1, bps / 1000)), nullptr);
  else if (encoderName_ == "openh264enc" || encoderName_ == "opusenc") g_object_set(encoder_, "bitrate", gint(bps), nullptr);
  else g_object_set(encoder_, "target-bitrate", gint(bps), nullptr);
  bitrate_ = bps;
  return true;
}

}  // namespace rtc
