#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rtc {

class VideoDecoder;

struct IceServer {
  std::vector<std::string> urls;  // "stun:host:port", "turn:host:port?transport=tcp"
  std::string username;
  std::string password;
};

enum class BundlePolicy { kBalanced = 0, kMaxBundle = 1, kMaxCompat = 2 };
enum class RtcpMuxPolicy { kNegotiate = 0, kRequire = 1 };
enum class IceTransportPolicy { kNone = 0, kRelay = 1, kNoHost = 2, kAll = 3 };

struct Configuration {
  std::vector<IceServer> iceServers;
  BundlePolicy bundlePolicy = BundlePolicy::kMaxBundle;
  RtcpMuxPolicy rtcpMuxPolicy = RtcpMuxPolicy::kRequire;
  IceTransportPolicy iceTransportPolicy = IceTransportPolicy::kAll;
  bool tcpCandidates = true;
  // Jitter-buffer latency of the receive side.
  int jitterBufferMs = 20;
  // How long a video jitter buffer whose stream negotiated NACK waits for a
  // missing packet: two retransmission round trips on a 100 ms path, so a
  // NACK or a retransmission lost once is asked for again in time (with one,
  // every such loss waits for a key frame); packets in order are never held
  // by it.
  int retransmissionWaitMs = 400;
  // Local addresses to gather on; empty takes the factory's list.
  std::vector<std::string> iceLocalAddresses;
  // A connected path that receives nothing (no media, RTCP or data) for this
  // long reports disconnected, and failed after the inactive timeout; traffic
  // before then makes it connected again. 0 turns either off. Off by default:
  // an idle data-only connection may be silent for half a minute.
  int iceConnectionReceivingTimeoutMs = 0;
  int iceInactiveTimeoutMs = 0;
};

enum class LogSeverity { kVerbose = 0, kInfo = 1, kWarning = 2, kError = 3 };
using LogCallback = std::function<void(LogSeverity, const std::string& message)>;

struct FactoryOptions {
  std::string name = "rtc";
  // Addresses every connection gathers ICE candidates on. Empty: the
  // environment's ORVO_ICE_LOCAL_ADDRESSES (comma separated), else libnice's own choice.
  std::vector<std::string> iceLocalAddresses;
  // Receives this layer's log lines and GStreamer's debug log (from gstDebugLevel up).
  LogCallback log;
  int gstDebugLevel = 2;  // GST_LEVEL_WARNING
  // Number of shared video decode queues.
  int decodeThreads = 2;
  // The decoders of every receive stream; empty: VideoDecoderFactory::create.
  std::function<std::unique_ptr<VideoDecoder>(const std::string& codec)> videoDecoders;
  // False: receive streams never ask the sender for a key frame (no PLI/FIR).
  bool keyFrameRequests = true;
};

// Parses "a, b,c" into its non-empty items.
std::vector<std::string> splitAddressList(const std::string& text);

}  // namespace rtc
