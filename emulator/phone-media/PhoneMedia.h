#pragma once

#include "MediaPipeline.h"
#include "ReceivedTracks.h"

#include <json/value.h>

#include <gst/webrtc/webrtc.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One simulated phone: offers its media and its own data channel, answers re-offers, trickles
// candidates, reports every message it receives on any channel and the tracks the peer sends it. Runs on the main loop;
// webrtcbin's callbacks post to it.
class PhoneMedia {
public:
    explicit PhoneMedia(const MediaOptions& options);
    ~PhoneMedia();

    bool start();
    void stop();
    void handle(const Json::Value& command);

private:
    bool goLive();
    void createOffer();
    void applyRemote(const std::string& type, const std::string& sdp);
    void addCandidate(unsigned mlineIndex, const std::string& candidate);
    void sendOnPhoneChannel(const std::string& text, bool binary = false);
    void setLocal(GstWebRTCSessionDescription* description);
    std::string midOf(unsigned mlineIndex) const;
    void watchChannel(GstWebRTCDataChannel* channel);
    void sendScreenInfo();
    void changeScreen(int width, int height);
    void changeNavigationBar(bool on);

    static void onCreated(GstPromise* promise, gpointer self);
    static void onRemoteSet(GstPromise* promise, gpointer self);
    static void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer self);
    static void onStateNotify(GObject* webrtc, GParamSpec* spec, gpointer self);
    static void onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer self);
    static void onChannelOpen(GstWebRTCDataChannel* channel, gpointer self);
    static void onChannelClose(GstWebRTCDataChannel* channel, gpointer self);
    static void onChannelText(GstWebRTCDataChannel* channel, gchar* text, gpointer self);
    static void onChannelData(GstWebRTCDataChannel* channel, GBytes* data, gpointer self);

    MediaOptions options_;
    MediaPipeline media_;
    std::unique_ptr<ReceivedTracks> received_;
    // Holds the process's DTLS certificate, made once per process on its first use; a phone on
    // standby makes it before the offer is asked for.
    GstElement* dtlsKeeper_ = nullptr;
    GstWebRTCDataChannel* phoneChannel_ = nullptr;
    std::vector<GstWebRTCDataChannel*> channels_;
    std::deque<std::pair<std::string, bool>> pendingSends_;  // text, binary
    bool phoneChannelOpen_ = false;
    std::string localSdp_;
    bool stopped_ = false;
    bool live_ = false;
};
