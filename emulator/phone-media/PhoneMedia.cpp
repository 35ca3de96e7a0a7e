/*
 * Runs one phone's WebRTC session from JSON commands and reports what happens as JSON events.
 * Commands enter through handle() and start offers, remote descriptions, candidates and channel
 * sends on webrtcbin. webrtcbin's callbacks copy what they need and post the rest to the main
 * loop, so the description text, the send queue and the open flag are touched there without a
 * lock. An offer or answer passes from onCreated to setLocal, which stores its text for the later
 * candidate events. start() has to come before any other command, because it builds the pipeline
 * they act on.
 */
#include "PhoneMedia.h"

#include "CommandChannel.h"

#include <gst/sdp/sdp.h>
#include <json/writer.h>

#include <functional>

namespace {

const char* kPhoneChannelLabel = "phone";

// Empty indentation makes the JSON writer put the whole value on one line, so the added newline is
// the only raw one and ends the message.
std::string compactWithNewline(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value) + "\n";
}

// fill runs before this function returns, so the callers' lambdas may capture locals by reference.
void emitEvent(const char* name, std::function<void(Json::Value&)> fill)
{
    Json::Value event;
    event["event"] = name;
    fill(event);
    CommandChannel::emit(event);
}

// g_object_get hands over a newly allocated string, which is copied and freed here; a channel
// without a label gives an empty string.
std::string channelLabel(GstWebRTCDataChannel* channel)
{
    gchar* label = nullptr;
    g_object_get(channel, "label", &label, nullptr);
    std::string out = label != nullptr ? label : "";
    g_free(label);
    return out;
}

} // namespace

PhoneMedia::PhoneMedia(const MediaOptions& options) : options_(options), media_(options) {}

// stop() comes first so that no streaming thread can still use the channels while their references
// are dropped. The references are the ones taken by create-data-channel, onDataChannel and
// start().
PhoneMedia::~PhoneMedia()
{
    stop();
    for (auto* channel : channels_)
        g_object_unref(channel);
    if (phoneChannel_ != nullptr)
        g_object_unref(phoneChannel_);
    if (dtlsKeeper_ != nullptr)
        gst_object_unref(dtlsKeeper_);
}

// Builds the pipeline and connects the handlers while nothing is playing yet, so no early
// candidate, state change or incoming pad is missed. False means an "error" event has already been
// sent. Without standby it goes straight on to goLive(); with it, playing waits for the "start"
// command.
bool PhoneMedia::start()
{
    std::string error;
    if (!media_.build(error)) {
        emitEvent("error", [&](Json::Value& e) { e["text"] = error; });
        return false;
    }
    GstElement* webrtc = media_.webrtc();
    // Failing to add an address is only logged; the phone carries on with what libnice gathers.
    if (!media_.restrictIceTo(MediaPipeline::iceAddressesFromEnvironment()))
        CommandChannel::emitLog("no local ICE address could be added");
    g_signal_connect(webrtc, "on-ice-candidate", G_CALLBACK(&PhoneMedia::onIceCandidate), this);
    g_signal_connect(webrtc, "notify::connection-state", G_CALLBACK(&PhoneMedia::onStateNotify), this);
    g_signal_connect(webrtc, "notify::ice-connection-state", G_CALLBACK(&PhoneMedia::onStateNotify), this);
    g_signal_connect(webrtc, "on-data-channel", G_CALLBACK(&PhoneMedia::onDataChannel), this);
    received_ = std::make_unique<ReceivedTracks>(media_.pipeline());
    received_->attach(webrtc);
    if (!options_.standby)
        return goLive();
    // Every DTLS element of the process shares the key the first one makes (a 2048-bit RSA key, up to
    // half a second): made now, it is there when the offer is asked for.
    dtlsKeeper_ = gst_element_factory_make("dtlsdec", nullptr);
    // A new element has a floating reference; sinking it makes this object the owner, which the
    // destructor's unref relies on. If the element can't be made, the phone still reaches standby,
    // just without the key prepared.
    if (dtlsKeeper_ != nullptr)
        gst_object_ref_sink(dtlsKeeper_);
    emitEvent("standby", [&](Json::Value& e) { e["padCode"] = options_.padCode; });
    return true;
}

// Play, then channel, then "ready": webrtcbin takes a data channel only after it has left the NULL
// state, and the channel must exist before the offer for the offer to have an application section.
// A driver that waits for "ready" before asking for an offer therefore gets both.
bool PhoneMedia::goLive()
{
    GstElement* webrtc = media_.webrtc();
    if (!media_.play()) {
        emitEvent("error", [](Json::Value& e) { e["text"] = "pipeline did not start"; });
        return false;
    }
    if (options_.dataChannel && !options_.receiveOnly)
        g_signal_emit_by_name(webrtc, "create-data-channel", kPhoneChannelLabel, nullptr, &phoneChannel_);
    if (phoneChannel_ != nullptr)
        watchChannel(phoneChannel_);
    // Set only after play succeeded, so a standby phone whose start failed can be sent "start"
    // again.
    live_ = true;
    emitEvent("ready", [&](Json::Value& e) { e["padCode"] = options_.padCode; });
    return true;
}

// Called by main and again by the destructor; the flag turns the second call into a no-op.
void PhoneMedia::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    // NULL state joins the streaming threads, so no callback runs after this.
    media_.stop();
}

// Missing fields fall back to defaults, for example the current width and height for "screen". A
// command whose extra condition fails drops through to the last branch: a second "start", or
// "closeChannel" without a phone channel, is logged as unknown.
void PhoneMedia::handle(const Json::Value& command)
{
    const std::string cmd = command.get("cmd", "").asString();
    if (cmd == "start" && options_.standby && !live_)
        goLive();
    else if (cmd == "offer")
        createOffer();
    else if (cmd == "remote")
        applyRemote(command.get("type", "").asString(), command.get("sdp", "").asString());
    else if (cmd == "candidate")
        addCandidate(command.get("mlineIndex", 0).asUInt(), command.get("candidate", "").asString());
    else if (cmd == "send")
        sendOnPhoneChannel(command.get("text", "").asString(), command.get("binary", false).asBool());
    else if (cmd == "closeChannel" && phoneChannel_ != nullptr)
        gst_webrtc_data_channel_close(phoneChannel_);
    else if (cmd == "screen")
        changeScreen(command.get("width", options_.width).asInt(), command.get("height", options_.height).asInt());
    else if (cmd == "video")
        media_.setVideo(command.get("on", true).asBool());
    else if (cmd == "navigationBar")
        changeNavigationBar(command.get("on", false).asBool());
    else
        CommandChannel::emitLog("unknown command " + cmd);
}

// The promise is released in onCreated, which also handles answers.
void PhoneMedia::createOffer()
{
    GstPromise* promise = gst_promise_new_with_change_func(&PhoneMedia::onCreated, this, nullptr);
    g_signal_emit_by_name(media_.webrtc(), "create-offer", nullptr, promise);
}

// Shared end of create-offer and create-answer: the reply holds the description under the name of
// its kind. gst_structure_get returns a copy, so it outlives the promise released below. The
// posted step passes that copy to setLocal, which frees it; null means that creation failed and
// becomes an "error" event.
void PhoneMedia::onCreated(GstPromise* promise, gpointer data)
{
    auto* self = static_cast<PhoneMedia*>(data);
    GstWebRTCSessionDescription* description = nullptr;
    const GstStructure* reply = gst_promise_get_reply(promise);
    if (reply != nullptr) {
        if (gst_structure_has_field(reply, "offer"))
            gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        else if (gst_structure_has_field(reply, "answer"))
            gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    }
    gst_promise_unref(promise);
    postToMain([self, description] {
        if (description == nullptr) {
            emitEvent("error", [](Json::Value& e) { e["text"] = "session description not created"; });
            return;
        }
        self->setLocal(description);
    });
}

// Like a browser on a phone, the phone says how large a data-channel
// message may be (peers assume 65,536 bytes otherwise).
static void advertiseMaxMessageSize(GstSDPMessage* sdp)
{
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp, i));
        // Only the data-channel section is changed, and a size already present is kept. 262144 is
        // 256 KiB, four times the assumed 65,536.
        if (g_strcmp0(gst_sdp_media_get_media(media), "application") == 0
            && gst_sdp_media_get_attribute_val(media, "max-message-size") == nullptr)
            gst_sdp_media_add_attribute(media, "max-message-size", "262144");
    }
}

// Takes ownership of the description and frees it. The size attribute is added before the
// description is set, so webrtcbin and the peer see the same text.
void PhoneMedia::setLocal(GstWebRTCSessionDescription* description)
{
    advertiseMaxMessageSize(description->sdp);
    g_signal_emit_by_name(media_.webrtc(), "set-local-description", description, nullptr);
    // Stored before returning to the main loop. Candidates that follow from setting the
    // description are posted to that loop, so midOf finds this text and the "sdp" event goes out
    // ahead of them.
    gchar* text = gst_sdp_message_as_text(description->sdp);
    localSdp_ = text;
    g_free(text);
    const bool offer = description->type == GST_WEBRTC_SDP_TYPE_OFFER;
    gst_webrtc_session_description_free(description);
    emitEvent("sdp", [&](Json::Value& e) {
        e["type"] = offer ? "offer" : "answer";
        e["sdp"] = localSdp_;
    });
}

// A remote offer goes on by itself: onRemoteSet asks for an answer, and onCreated and setLocal
// report it as "sdp". Any type other than "offer" is taken as an answer, which ends the exchange
// and needs no callback.
void PhoneMedia::applyRemote(const std::string& type, const std::string& sdpText)
{
    GstSDPMessage* sdp = nullptr;
    if (gst_sdp_message_new_from_text(sdpText.c_str(), &sdp) != GST_SDP_OK) {
        emitEvent("error", [](Json::Value& e) { e["text"] = "remote description did not parse"; });
        return;
    }
    const bool offer = type == "offer";
    // The description takes over the parsed SDP, so freeing the description below frees both.
    auto* description = gst_webrtc_session_description_new(
        offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    GstPromise* promise = offer ? gst_promise_new_with_change_func(&PhoneMedia::onRemoteSet, this, nullptr)
                                : gst_promise_new();
    g_signal_emit_by_name(media_.webrtc(), "set-remote-description", description, promise);
    // With an offer, onRemoteSet releases the promise instead; releasing it here too would drop
    // one reference too many.
    if (!offer)
        gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
}

void PhoneMedia::onRemoteSet(GstPromise* promise, gpointer data)
{
    auto* self = static_cast<PhoneMedia*>(data);
    gst_promise_unref(promise);
    // The answer is requested only after the remote offer has been processed, since it is built
    // from that offer.
    postToMain([self] {
        GstPromise* answer = gst_promise_new_with_change_func(&PhoneMedia::onCreated, self, nullptr);
        g_signal_emit_by_name(self->media_.webrtc(), "create-answer", nullptr, answer);
    });
}

// An empty candidate is the usual mark for the end of trickling and is not passed on.
void PhoneMedia::addCandidate(unsigned mlineIndex, const std::string& candidate)
{
    if (!candidate.empty())
        g_signal_emit_by_name(media_.webrtc(), "add-ice-candidate", mlineIndex, candidate.c_str());
}

// Finds the "mid" of an m-line by parsing the stored local description. An index past the last
// section, or a section without a mid, gives an empty string: with three sections, 0 to 2 are
// looked up and 3 is not.
std::string PhoneMedia::midOf(unsigned mlineIndex) const
{
    GstSDPMessage* sdp = nullptr;
    std::string mid;
    if (gst_sdp_message_new_from_text(localSdp_.c_str(), &sdp) == GST_SDP_OK) {
        if (mlineIndex < gst_sdp_message_medias_len(sdp)) {
            const char* value = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, mlineIndex), "mid");
            mid = value != nullptr ? value : "";
        }
        gst_sdp_message_free(sdp);
    }
    return mid;
}

// The candidate string belongs to the signal, so it is copied before the post.
void PhoneMedia::onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data)
{
    auto* self = static_cast<PhoneMedia*>(data);
    std::string line = candidate;
    postToMain([self, mline, line] {
        emitEvent("candidate", [&](Json::Value& e) {
            e["mlineIndex"] = mline;
            e["mid"] = self->midOf(mline);
            e["candidate"] = line;
        });
    });
}

// Serves both state properties: spec tells which one changed and the enum's nick gives readable
// text such as "connected". A value unknown to the enum is reported as its number.
void PhoneMedia::onStateNotify(GObject* webrtc, GParamSpec* spec, gpointer)
{
    gint value = 0;
    g_object_get(webrtc, spec->name, &value, nullptr);
    GEnumClass* klass = G_ENUM_CLASS(g_type_class_ref(spec->value_type));
    GEnumValue* entry = g_enum_get_value(klass, value);
    std::string name = spec->name;
    std::string state = entry != nullptr ? entry->value_nick : std::to_string(value);
    g_type_class_unref(klass);
    postToMain([name, state] {
        emitEvent("state", [&](Json::Value& e) {
            e["name"] = name == "connection-state" ? "connection" : "ice";
            e["value"] = state;
        });
    });
}

void PhoneMedia::onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data)
{
    auto* self = static_cast<PhoneMedia*>(data);
    // The signal only lends the channel; this reference keeps it alive in channels_ until the
    // destructor.
    g_object_ref(channel);
    postToMain([self, channel] {
        self->channels_.push_back(channel);
        emitEvent("channel", [&](Json::Value& e) {
            e["label"] = channelLabel(channel);
            e["state"] = "remote";
        });
    });
    // Connected at once so that no message arriving before the post runs is missed.
    self->watchChannel(channel);
}

// Used for the phone's own channel and the peer's alike; the handlers tell them apart by comparing
// with phoneChannel_.
void PhoneMedia::watchChannel(GstWebRTCDataChannel* channel)
{
    g_signal_connect(channel, "on-open", G_CALLBACK(&PhoneMedia::onChannelOpen), this);
    g_signal_connect(channel, "on-close", G_CALLBACK(&PhoneMedia::onChannelClose), this);
    g_signal_connect(channel, "on-message-string", G_CALLBACK(&PhoneMedia::onChannelText), this);
    g_signal_connect(channel, "on-message-data", G_CALLBACK(&PhoneMedia::onChannelData), this);
}

void PhoneMedia::onChannelOpen(GstWebRTCDataChannel* channel, gpointer data)
{
    auto* self = static_cast<PhoneMedia*>(data);
    std::string label = channelLabel(channel);
    postToMain([self, channel, label] {
        emitEvent("channel", [&](Json::Value& e) {
            e["label"] = label;
            e["state"] = "open";
        });
        // A channel opened by the peer is only reported; the greeting and the queue belong to the
        // phone's own channel.
        if (channel != self->phoneChannel_)
            return;
        // Must be set before the sends below: while it is false, sendOnPhoneChannel puts each text
        // back into the queue and the loop would never empty it.
        self->phoneChannelOpen_ = true;
        // The screen goes first, ahead of texts queued earlier. A queued text whose send fails is
        // reported and dropped, not retried.
        self->sendScreenInfo();
        while (!self->pendingSends_.empty()) {
            self->sendOnPhoneChannel(self->pendingSends_.front().first, self->pendingSends_.front().second);
            self->pendingSends_.pop_front();
        }
    });
}

void PhoneMedia::onChannelClose(GstWebRTCDataChannel* channel, gpointer data)
{
    auto* self = static_cast<PhoneMedia*>(data);
    std::string label = channelLabel(channel);
    postToMain([self, channel, label] {
        // From here on, texts are queued again rather than sent.
        if (channel == self->phoneChannel_)
            self->phoneChannelOpen_ = false;
        emitEvent("channel", [&](Json::Value& e) {
            e["label"] = label;
            e["state"] = "closed";
        });
    });
}

void PhoneMedia::onChannelText(GstWebRTCDataChannel* channel, gchar* text, gpointer)
{
    std::string label = channelLabel(channel);
    std::string message = text != nullptr ? text : "";
    postToMain([label, message] {
        emitEvent("message", [&](Json::Value& e) {
            e["label"] = label;
            e["text"] = message;
            e["binary"] = false;
        });
    });
}

void PhoneMedia::onChannelData(GstWebRTCDataChannel* channel, GBytes* bytes, gpointer)
{
    std::string label = channelLabel(channel);
    gsize size = 0;
    const auto* raw = static_cast<const char*>(bytes != nullptr ? g_bytes_get_data(bytes, &size) : nullptr);
    // Built from the byte count, so zero bytes inside the message are kept. An empty message still
    // gives an event, with empty text.
    std::string message = raw != nullptr ? std::string(raw, size) : std::string();
    postToMain([label, message] {
        emitEvent("message", [&](Json::Value& e) {
            e["label"] = label;
            e["text"] = message;
            e["binary"] = true;
        });
    });
}

// Texts wait in pendingSends_ while the channel is absent or not open, and onChannelOpen sends
// them in order. The "sent" event means that webrtcbin accepted the message, not that the peer
// received it.
void PhoneMedia::sendOnPhoneChannel(const std::string& text, bool binary)
{
    if (phoneChannel_ == nullptr || !phoneChannelOpen_) {
        pendingSends_.emplace_back(text, binary);
        return;
    }
    GError* error = nullptr;
    bool sent = false;
    if (binary) {
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        sent = gst_webrtc_data_channel_send_data_full(phoneChannel_, bytes, &error);
        g_bytes_unref(bytes);
    } else {
        // The text goes as a C string and so ends at its first zero byte; the binary branch passes
        // the full length.
        sent = gst_webrtc_data_channel_send_string_full(phoneChannel_, text.c_str(), &error);
    }
    if (!sent) {
        std::string reason = error != nullptr ? error->message : "send failed";
        g_clear_error(&error);
        emitEvent("error", [&](Json::Value& e) { e["text"] = reason; });
        return;
    }
    emitEvent("sent", [&](Json::Value& e) {
        e["label"] = kPhoneChannelLabel;
        e["text"] = text;
        e["binary"] = binary;
    });
}

// A rotation swaps the reported size; the picture keeps its encoding size.
void PhoneMedia::changeScreen(int width, int height)
{
    // The same lower limit of 16 as on the command line; a smaller size is ignored without an
    // event.
    if (width < 16 || height < 16)
        return;
    // Only this object's copy of the options changes; media_ got its own when it was constructed.
    options_.width = width;
    options_.height = height;
    sendScreenInfo();
}

// The phone reports its screen again when its navigation bar comes or goes, as a real one does.
void PhoneMedia::changeNavigationBar(bool on)
{
    emitEvent("navigationBar", [&](Json::Value& e) { e["on"] = on; });
    sendScreenInfo();
}

// The screen is JSON inside JSON: "data" holds the inner object as a string with its own newline,
// so a reader has to parse twice. At 720 by 1280 isVertical is true, after a change to 1280 by 720
// it is false, and a square counts as vertical.
void PhoneMedia::sendScreenInfo()
{
    Json::Value screen;
    screen["height"] = options_.height;
    screen["isVertical"] = options_.height >= options_.width;
    screen["refreshUiType"] = "";
    screen["width"] = options_.width;
    Json::Value message;
    message["data"] = compactWithNewline(screen);
    message["key"] = "refreshUiType";
    sendOnPhoneChannel(compactWithNewline(message));
}
