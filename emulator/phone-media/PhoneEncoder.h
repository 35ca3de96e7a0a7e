#pragma once

#include <string>

// The phone's H.264 encoder as a pipeline fragment. Threads share the slices
// of one picture, so every frame leaves before the next arrives (frame
// threads would hold one frame each); no lookahead, no B-frames. Properties
// are spelt out because each one set overrides the tune.
inline std::string phoneVideoEncoder(const std::string& name, int kbps)
{
    return "x264enc name=" + name +
        " tune=zerolatency speed-preset=ultrafast key-int-max=30 sliced-threads=true threads=4 rc-lookahead=0"
        " sync-lookahead=0 bframes=0 b-adapt=false bitrate=" + std::to_string(kbps);
}
