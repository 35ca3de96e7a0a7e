/*
 * Decodes whatever the peer sends and counts the decoded buffers without showing or playing them.
 * A new source pad on webrtcbin gets a Track and a decodebin; what decodebin puts out goes to a
 * fakesink, where a probe counts buffers and posts "track" events to the main loop. The callbacks
 * hold plain pointers to the Track and its owner, so the pipeline must be stopped before this
 * object goes.
 */
#include "ReceivedTracks.h"

#include "CommandChannel.h"

#include <json/value.h>

namespace {

// A new pad may not have fixed caps yet, so the caps it could carry serve as a fallback. No caps
// or no such string field gives an empty string.
std::string capsField(GstPad* pad, const char* field)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (caps == nullptr)
        caps = gst_pad_query_caps(pad, nullptr);
    std::string out;
    if (caps != nullptr && gst_caps_get_size(caps) > 0) {
        const gchar* value = gst_structure_get_string(gst_caps_get_structure(caps, 0), field);
        out = value != nullptr ? value : "";
    }
    if (caps != nullptr)
        gst_caps_unref(caps);
    return out;
}

} // namespace

ReceivedTracks::ReceivedTracks(GstElement* pipeline) : pipeline_(pipeline) { g_mutex_init(&mutex_); }

ReceivedTracks::~ReceivedTracks() { g_mutex_clear(&mutex_); }

void ReceivedTracks::attach(GstElement* webrtc)
{
    g_signal_connect(webrtc, "pad-added", G_CALLBACK(&ReceivedTracks::onPadAdded), this);
}

void ReceivedTracks::onPadAdded(GstElement*, GstPad* pad, gpointer data)
{
    // webrtcbin's sink pads, which carry the phone's own media, raise this signal too.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto* self = static_cast<ReceivedTracks*>(data);
    auto track = std::make_unique<Track>();
    track->owner = self;
    track->kind = capsField(pad, "media");
    track->encoding = capsField(pad, "encoding-name");
    gchar* msid = nullptr;
    // Asking for a property that the pad's class lacks would log a warning, so it is looked up
    // first.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(pad), "msid") != nullptr)
        g_object_get(pad, "msid", &msid, nullptr);
    track->msid = msid != nullptr ? msid : "";
    g_free(msid);

    GstElement* decodebin = gst_element_factory_make("decodebin", nullptr);
    // The Track is on the heap, so this pointer stays valid when the unique_ptr moves into
    // tracks_.
    g_signal_connect(decodebin, "pad-added", G_CALLBACK(&ReceivedTracks::onDecodedPad), track.get());
    gst_bin_add(GST_BIN(self->pipeline_), decodebin);
    // An element added to a running pipeline does not follow its state by itself and would not
    // process data.
    gst_element_sync_state_with_parent(decodebin);
    GstPad* sink = gst_element_get_static_pad(decodebin, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    g_mutex_lock(&self->mutex_);
    self->tracks_.push_back(std::move(track));
    g_mutex_unlock(&self->mutex_);
}

void ReceivedTracks::onDecodedPad(GstElement*, GstPad* pad, gpointer data)
{
    auto* track = static_cast<Track*>(data);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // Without sync, buffers are counted as they are decoded; without async, the late sink does not
    // make the pipeline wait for its first buffer.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(track->owner->pipeline_), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, &ReceivedTracks::onBuffer, track, nullptr);
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

GstPadProbeReturn ReceivedTracks::onBuffer(GstPad*, GstPadProbeInfo*, gpointer data)
{
    auto* track = static_cast<Track*>(data);
    const guint frames = ++track->frames;
    // A track that ends after 29 buffers is reported once, one that ends after 100 twice.
    if (frames == 1 || frames == 30 || frames == 300) {
        Json::Value event;
        event["event"] = "track";
        event["kind"] = track->kind;
        event["encoding"] = track->encoding;
        event["msid"] = track->msid;
        event["frames"] = frames;
        postToMain([event] { CommandChannel::emit(event); });
    }
    return GST_PAD_PROBE_OK;
}
