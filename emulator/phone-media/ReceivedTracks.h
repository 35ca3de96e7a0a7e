#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>
#include <vector>

// The media the peer sends to the phone (its camera and microphone after a
// re-offer): each incoming stream is decoded into a fake sink, and the phone
// reports the track and its decoded-frame count at 1, 30 and 300 frames as
// {"event": "track", "kind", "encoding", "msid", "frames"}.
class ReceivedTracks {
public:
    explicit ReceivedTracks(GstElement* pipeline);
    ~ReceivedTracks();

    void attach(GstElement* webrtc);

private:
    struct Track {
        ReceivedTracks* owner = nullptr;
        std::string kind;
        std::string encoding;
        std::string msid;
        guint frames = 0;  // only the sink's streaming thread counts
    };

    static void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer self);
    static void onDecodedPad(GstElement* decodebin, GstPad* pad, gpointer track);
    static GstPadProbeReturn onBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer track);

    GstElement* pipeline_;
    GMutex mutex_;
    std::vector<std::unique_ptr<Track>> tracks_;  // kept until the phone goes
};
