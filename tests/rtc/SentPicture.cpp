/*
 * Runs a one-way video call between two peers in one process and counts its frames on the way out,
 * for tests to hold against the statistics. The constructor attaches the source, hooks two pad
 * probes and negotiates; the probes then count frames as the source makes them and as their
 * packets reach the transceiver's pad. stopAndSettle comes last, since it leaves the sender
 * switched off.
 */
#include "SentPicture.h"

#include <gst/rtp/rtp.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cctype>

#include "GstElements.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc::test {

// A step that fails returns early, before stream is assigned, which is why the destructor and
// askForKeyFrame test it.
SentPicture::SentPicture(const std::string& codec, const std::string& encoder, bool rtx)
    : factory(makeTestFactory()), sender(*factory), receiver(*factory), codec_(codec) {
  RtpCodec media;
  media.name = codec;
  media.payloadType = codec == "H264" ? 102 : 96;
  if (codec == "H264") media.parameters = {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}};
  std::vector<RtpCodec> codecs = {media};
  if (rtx) codecs.push_back(RtpCodec{});
  if (rtx) codecs.back().name = "rtx";
  video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, codecs});
  if (!video) return;
  VideoSourceConfig config;
  config.width = kWidth;
  config.height = kHeight;
  config.fps = kFps;
  config.encoder = encoder;
  // Taken before the attach, so a duration measured from here covers all of the encoder's work.
  attachedAt = Clock::now();
  if (!sender.pc->attachVideoSource(video, config).ok()) return;
  GstElement* source = element(sender, "videotestsrc");
  if (!source) return;
  GstPad* pad = gst_element_get_static_pad(source, "src");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &SentPicture::onSourceFrame, this, nullptr);
  gst_object_unref(pad);
  gst_object_unref(source);
  gst_pad_add_probe(video->sinkPad(), static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                    &SentPicture::onPackets, this, nullptr);
  if (!TestPeer::negotiate(sender, receiver)) return;
  stream = receiver.waitVideoStream(kPatienceMs);
  if (stream) stream->addOrUpdateSink(&frames);
}

SentPicture::~SentPicture() {
  if (stream) stream->removeSink(&frames);
  // Joins the streaming threads: no probe calls into this after it.
  sender.pc->close();
  receiver.pc->close();
}

GstPadProbeReturn SentPicture::onSourceFrame(GstPad*, GstPadProbeInfo* info, gpointer self) {
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  // videotestsrc stores the number of frames made so far as the end offset, 1 on the first buffer,
  // so the value is copied rather than added up.
  if (buffer && GST_BUFFER_OFFSET_END_IS_VALID(buffer))
    static_cast<SentPicture*>(self)->made_ = GST_BUFFER_OFFSET_END(buffer);
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn SentPicture::onPackets(GstPad*, GstPadProbeInfo* info, gpointer self) {
  auto* call = static_cast<SentPicture*>(self);
  // The accessor only casts the probe's data, so a non-null list may really be a single buffer
  // until its type is checked.
  if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info); list && GST_IS_BUFFER_LIST(list)) {
    for (guint i = 0; i < gst_buffer_list_length(list); ++i) call->notePacket(gst_buffer_list_get(list, i));
  } else if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info)) {
    call->notePacket(buffer);
  }
  return GST_PAD_PROBE_OK;
}

void SentPicture::notePacket(GstBuffer* packet) {
  GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
  if (!gst_rtp_buffer_map(packet, GST_MAP_READ, &rtp)) return;
  const uint32_t timestamp = gst_rtp_buffer_get_timestamp(&rtp);
  gst_rtp_buffer_unmap(&rtp);
  // Packets of one frame share an RTP timestamp, so only a change counts: 9000, 9000, 12000 makes
  // two frames. The test for 0 counts the first packet whatever its timestamp.
  if (handedOver_ == 0 || timestamp != lastTimestamp_) ++handedOver_;
  lastTimestamp_ = timestamp;
}

// A non-null result carries a reference that the caller must drop.
GstElement* SentPicture::element(TestPeer& peer, const std::string& factory) {
  GstElement* pipeline = GST_ELEMENT(gst_object_get_parent(GST_OBJECT(peer.pc->webrtcbin())));
  GstElement* found = findByFactory(pipeline, factory);
  gst_object_unref(pipeline);
  return found;
}

bool SentPicture::askForKeyFrame(bool fullIntraRequest) {
  // The receive stream asks with all headers, which the RTP session sends as a FIR.
  if (fullIntraRequest) return stream && receiver.pc->clearVideoReceiveStreamBuffer(stream->remoteSsrc(), true);
  std::string depayloader = "rtp" + codec_ + "depay";
  std::transform(depayloader.begin(), depayloader.end(), depayloader.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  GstElement* depay = element(receiver, depayloader);
  if (!depay) return false;
  GstPad* pad = gst_element_get_static_pad(depay, "sink");
  // Without the all-headers flag the RTP session sends a PLI. True means the event was handled,
  // not that a key frame came.
  const bool sent = gst_pad_push_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, FALSE, 0));
  gst_object_unref(pad);
  gst_object_unref(depay);
  return sent;
}

SentPicture::Settled SentPicture::stopAndSettle() {
  video->setSenderActive(false);
  Settled settled;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
  // Settled means two polls in a row with equal counts and an encoding rate back at 0: sent counts
  // of 95, 97, 97 can end it at the third poll. At the deadline the latest reports are returned as
  // they are, perhaps null or still moving.
  for (double lastSent = -1, lastGot = -1; Clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    settled = {statsReport(*sender.pc), statsReport(*receiver.pc)};
    if (!settled.sent || !settled.received) continue;
    const Stats* outbound = only(*settled.sent, "outbound-rtp");
    const double sent = member(outbound, "framesSent");
    const double got = member(only(*settled.received, "inbound-rtp"), "framesReceived");
    if (sent == lastSent && got == lastGot && member(outbound, "framesPerSecond") == 0) break;
    lastSent = sent;
    lastGot = got;
  }
  return settled;
}

}  // namespace rtc::test
