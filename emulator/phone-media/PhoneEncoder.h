#pragma once

#include <string>

// The phone's H.264 send chain as a pipeline fragment: encoder, whole access
// units, payloader. Threads share the slices of one picture, so every frame
// leaves before the next arrives (frame threads would hold one frame each);
// no lookahead, no B-frames; properties are spelt out because each one set
// overrides the tune. The encoder puts SPS and PPS before every key frame
// itself: the payloader's own copies would go before each slice of it, and
// a receiver that cuts units at SPS/PPS would split the picture there.
// `configEverySlice` asks for exactly that, as some phones' encoders send it.
inline std::string phoneVideoSendChain(const std::string& encoderName, int kbps, int payloadType, int threads = 4,
                                       bool configEverySlice = false)
{
    return "x264enc name=" + encoderName +
        " tune=zerolatency speed-preset=ultrafast key-int-max=30 sliced-threads=true threads=" +
        std::to_string(threads) + " rc-lookahead=0"
        " sync-lookahead=0 bframes=0 b-adapt=false bitrate=" + std::to_string(kbps) +
        " ! video/x-h264,profile=constrained-baseline,stream-format=byte-stream,alignment=au"
        " ! rtph264pay config-interval=" + std::string(configEverySlice ? "-1" : "0") +
        " pt=" + std::to_string(payloadType);
}
