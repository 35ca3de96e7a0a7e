/*
 * Builds and runs a GStreamer pipeline around one webrtcbin, which either sends test pictures in
 * several sizes with an optional tone or only receives. build parses the text from description and
 * then finds elements by the names written there, so the counter, valve and encoder names must
 * agree in both places. restrictIceTo, play and setVideo need a successful build first. Probes
 * number the pictures on the streaming threads, while the other methods work on the pipeline from
 * outside.
 */
#include "MediaPipeline.h"

#include "CaptureStamp.h"
#include "PhoneEncoder.h"

#include <nice/agent.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

// The device code is put into a pipeline description; keep only harmless characters.
std::string sanitise(const std::string& text)
{
    // Other characters are dropped, so "AB 1!" becomes "AB1", and a code with nothing left becomes
    // PHONE.
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            out += c;
    return out.empty() ? std::string("PHONE") : out;
}

} // namespace

MediaPipeline::MediaPipeline(const MediaOptions& options)
    : options_(options), safePadCode_(sanitise(options.padCode))
{
}

MediaPipeline::~MediaPipeline()
{
    // GStreamer elements must reach the NULL state before their last reference is dropped, so
    // stopping comes first.
    stop();
    if (webrtc_ != nullptr)
        gst_object_unref(webrtc_);
    if (pipeline_ != nullptr)
        gst_object_unref(pipeline_);
}

std::string MediaPipeline::description() const
{
    std::ostringstream d;
    d << "webrtcbin name=webrtc bundle-policy=max-bundle latency=50 ";
    // Leaves webrtcbin alone in the description, the one-element case that build wraps in a
    // pipeline.
    if (options_.receiveOnly)
        return d.str();
    int width = options_.width;
    int height = options_.height;
    // Each tier halves the one before: from 1280 x 720 come 640 x 360 and 320 x 180, with payload
    // types 96, 97 and 98, while the 2000 passed to the encoder chain falls to 1000 and 500.
    for (int tier = 0; tier < options_.tiers; ++tier) {
        d << "videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=" << width << ",height=" << height
          << ",framerate=" << options_.fps << "/1 ! textoverlay name=counter" << tier
          << " font-desc=\"Sans 24\" valignment=top halignment=left ! videoconvert"
          << " ! valve name=valve" << tier << " drop-mode=forward-sticky-events drop="
          << (options_.videoOff ? "true" : "false")
          << " ! " << phoneVideoSendChain("encoder" + std::to_string(tier), 2000 >> tier, 96 + tier,
                                          options_.encoderThreads, options_.configEverySlice)
          << " ! application/x-rtp,media=video,encoding-name=H264,payload=" << (96 + tier)
          // A fixed SSRC: the offer then names it and its retransmission SSRC (FID).
          << ",ssrc=(uint)" << g_random_int_range(1, G_MAXINT32) << " ! webrtc. ";
        // Clearing the lowest bit keeps sizes even, as I420's halved chroma planes want: 270 / 2 =
        // 135 becomes 134.
        width = (width / 2) & ~1;
        height = (height / 2) & ~1;
    }
    if (options_.audio)
        d << "audiotestsrc is-live=true wave=sine volume=0.1 ! audioconvert ! audioresample ! opusenc"
          << " ! rtpopuspay pt=111 ! application/x-rtp,media=audio,encoding-name=OPUS,payload=111 ! webrtc. ";
    return d.str();
}

bool MediaPipeline::build(std::string& error)
{
    GError* parseError = nullptr;
    pipeline_ = gst_parse_launch(description().c_str(), &parseError);
    // The parser can return a partial pipeline along with an error, so both are tested; the
    // destructor releases what pipeline_ holds.
    if (pipeline_ == nullptr || parseError != nullptr) {
        error = parseError != nullptr ? parseError->message : "pipeline could not be built";
        g_clear_error(&parseError);
        return false;
    }
    // A description of one element gives the element itself.
    if (!GST_IS_PIPELINE(pipeline_)) {
        GstElement* pipeline = gst_pipeline_new(nullptr);
        // The bin takes over the parsed element's floating reference, so pipeline_ can then own
        // just the new pipeline.
        gst_bin_add(GST_BIN(pipeline), pipeline_);
        pipeline_ = pipeline;
    }
    // The lookup returns a reference of its own, which the destructor gives back separately from
    // the pipeline's.
    webrtc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "webrtc");
    if (webrtc_ == nullptr)
        return false;
    offerRetransmission();
    attachProbes();
    return true;
}

void MediaPipeline::offerRetransmission()
{
    // As a phone's WebRTC stack does: the video m-lines offer NACK and RTX, and
    // webrtcbin's rtprtxsend answers NACKs with retransmissions. The tiers' pads
    // come first (sink_0 ...), the sound's last.
    for (int tier = 0; tier < options_.tiers; ++tier) {
        // In receive-only mode no sink pads were linked, so the lookup finds nothing and the tier
        // is skipped.
        GstPad* pad = gst_element_get_static_pad(webrtc_, ("sink_" + std::to_string(tier)).c_str());
        if (pad == nullptr)
            continue;
        GObject* transceiver = nullptr;
        g_object_get(pad, "transceiver", &transceiver, nullptr);
        if (transceiver != nullptr) {
            g_object_set(transceiver, "do-nack", TRUE, nullptr);
            g_object_unref(transceiver);
        }
        gst_object_unref(pad);
    }
}

void MediaPipeline::attachProbes()
{
    for (int tier = 0; tier < options_.tiers; ++tier) {
        const std::string suffix = std::to_string(tier);
        if (GstElement* overlay = gst_bin_get_by_name(GST_BIN(pipeline_), ("counter" + suffix).c_str())) {
            // The overlay owns this copy of the code, so the streaming thread never reads the
            // MediaPipeline itself.
            g_object_set_data_full(G_OBJECT(overlay), "pad-code", g_strdup(safePadCode_.c_str()), g_free);
            GstPad* sink = gst_element_get_static_pad(overlay, "video_sink");
            // This probe sits before the valve, so the visible frame number keeps rising while
            // video is switched off.
            gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, &MediaPipeline::onFrame, overlay, nullptr);
            gst_object_unref(sink);
            gst_object_unref(overlay);
        }
        // Stamping at the encoder's input puts the marks over the finished picture, where the
        // overlay's text can no longer cover them. It also lies behind the valve, so dropped
        // pictures take no number.
        GstElement* encoder = options_.captureStamp
            ? gst_bin_get_by_name(GST_BIN(pipeline_), ("encoder" + suffix).c_str())
            : nullptr;
        if (encoder != nullptr) {
            GstPad* sink = gst_element_get_static_pad(encoder, "sink");
            // The identity comes from the code as given, not the sanitised one, so a receiver must
            // hash the original text to match it.
            CaptureStamp::stampBuffersOn(sink, CaptureStamp::identityOf(options_.padCode));
            gst_object_unref(sink);
            gst_object_unref(encoder);
        }
    }
}

GstPadProbeReturn MediaPipeline::onFrame(GstPad*, GstPadProbeInfo*, gpointer data)
{
    // Streaming thread: only the overlay's own text property is touched.
    auto* overlay = static_cast<GstElement*>(data);
    // The count is stored in the pointer value itself; a missing entry reads as null, so the first
    // picture shows 1.
    auto count = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(overlay), "frame-count")) + 1;
    g_object_set_data(G_OBJECT(overlay), "frame-count", GUINT_TO_POINTER(count));
    const auto* padCode = static_cast<const char*>(g_object_get_data(G_OBJECT(overlay), "pad-code"));
    gchar* text = g_strdup_printf("%s  frame %u", padCode, count);
    g_object_set(overlay, "text", text, nullptr);
    g_free(text);
    return GST_PAD_PROBE_OK;
}

std::vector<std::string> MediaPipeline::iceAddressesFromEnvironment()
{
    const char* env = std::getenv("ORVO_ICE_LOCAL_ADDRESSES");
    // Unset and empty both mean loopback. Empty items between commas are skipped, but spaces are
    // kept as part of an item.
    std::string list = (env != nullptr && *env != '\0') ? env : "127.0.0.1";
    std::vector<std::string> out;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            out.push_back(item);
    return out;
}

// libnice discovers the machine's interfaces itself unless local addresses were added, so adding
// some confines it to them. This has to happen before candidate gathering starts. The result is
// true when at least one address was accepted.
bool MediaPipeline::restrictIceTo(const std::vector<std::string>& addresses)
{
    GObject* ice = nullptr;
    g_object_get(webrtc_, "ice-agent", &ice, nullptr);
    if (ice == nullptr)
        return false;
    NiceAgent* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    bool added = false;
    if (agent != nullptr) {
        // Loopback only: no port mapping to look for (each agent would start a UPnP search).
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp") != nullptr)
            g_object_set(agent, "upnp", FALSE, nullptr);
        for (const auto& text : addresses) {
            NiceAddress address;
            nice_address_init(&address);
            // An unparsable text is skipped. The add call stands left of the ||, so later
            // addresses are still added after one has succeeded.
            if (nice_address_set_from_string(&address, text.c_str()))
                added = nice_agent_add_local_address(agent, &address) || added;
        }
        g_object_unref(agent);
    }
    g_object_unref(ice);
    return added;
}

bool MediaPipeline::play()
{
    // An asynchronous start counts as success here; only an immediate refusal gives false.
    return gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void MediaPipeline::setVideo(bool on)
{
    for (int tier = 0; tier < options_.tiers; ++tier) {
        GstElement* valve = gst_bin_get_by_name(GST_BIN(pipeline_), ("valve" + std::to_string(tier)).c_str());
        if (valve == nullptr)
            continue;
        // The valve's drop mode still forwards sticky events such as caps, so the elements behind
        // it can negotiate even while pictures are held back.
        g_object_set(valve, "drop", on ? FALSE : TRUE, nullptr);
        gst_object_unref(valve);
    }
}

void MediaPipeline::stop()
{
    // Only the state changes and the objects stay until destruction, so calling this again, as the
    // destructor does, is harmless.
    if (pipeline_ != nullptr)
        gst_element_set_state(pipeline_, GST_STATE_NULL);
}
