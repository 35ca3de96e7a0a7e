#pragma once

#include <gst/gst.h>

#include <string>
#include <vector>

struct MediaOptions {
    std::string padCode;
    int width = 720;
    int height = 1280;
    int tiers = 1;       // H.264 streams, each half the size of the previous one
    bool audio = true;
    bool captureStamp = false;  // each picture carries the time it reached the encoder (see CaptureStamp.h)
    bool dataChannel = true;    // false: media only (the phone of a stream-type-1 room talks over the room)
    int fps = 30;
    int encoderThreads = 4;     // 1 for the many small phones of a batch preview
    bool videoOff = false;      // no pictures until the peer asks for them (setVideo)
    bool receiveOnly = false;   // sends nothing: answers a peer's offer and reports what it receives
    bool configEverySlice = false;  // SPS and PPS before every slice of a key frame (see PhoneEncoder.h)
    bool standby = false;       // built and its DTLS key made, it waits for {"cmd": "start"} to play
};

// The phone's sending side: moving test pictures with the device code and a frame counter
// drawn on them, H.264 per tier, Opus sound, all into one webrtcbin.
class MediaPipeline {
public:
    explicit MediaPipeline(const MediaOptions& options);
    ~MediaPipeline();

    bool build(std::string& error);
    bool play();
    void stop();
    // Opens or closes the valves before the encoders; the first picture after opening is a key frame.
    void setVideo(bool on);
    GstElement* webrtc() const { return webrtc_; }
    GstElement* pipeline() const { return pipeline_; }

    // Adds each local address to webrtcbin's libnice agent; libnice never gathers loopback itself.
    static std::vector<std::string> iceAddressesFromEnvironment();
    bool restrictIceTo(const std::vector<std::string>& addresses);

private:
    std::string description() const;
    // Frame counters on the overlays; capture stamps before the encoders when asked.
    void attachProbes();
    // NACK and RTX on the video m-lines.
    void offerRetransmission();
    static GstPadProbeReturn onFrame(GstPad* pad, GstPadProbeInfo* info, gpointer overlay);

    MediaOptions options_;
    std::string safePadCode_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
};
