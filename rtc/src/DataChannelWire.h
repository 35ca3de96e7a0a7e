#pragma once

#include <glib-object.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ClosingChannels.h"
#include "SctpMessageLengths.h"
#include "rtc/DataChannel.h"

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstBuffer GstBuffer;

namespace rtc {

// The SCTP side of one connection's data channels. webrtcbin 1.22 sends text
// by strlen, cuts arriving text at its first NUL, hands usrsctp an empty chunk
// for an empty text (which fails and closes the channel) and numbers the two
// empty payloads the other way round from browsers. So every message goes to
// webrtcbin as bytes and a probe in front of sctpenc gives it its own payload
// identifier; a probe behind sctpdec keeps every arriving message whole, with
// its kind, for the channel to take in place of what webrtcbin signals.
// sctpdec hands out a message above 64 KiB in pieces; the probe joins them
// by the lengths the packets going into sctpdec show.
class DataChannelWire {
 public:
  // Payload protocol identifiers of WebRTC data channels.
  enum Ppid : uint32_t {
    kControl = 50,
    kString = 51,
    kBinaryPartial = 52,
    kBinary = 53,
    kStringPartial = 54,
    kStringEmpty = 56,
    kBinaryEmpty = 57,
  };
  // What this layer offers to take, and what a peer that says nothing takes.
  static constexpr uint64_t kMaxMessageSize = 262144;
  static constexpr uint64_t kDefaultPeerMaxMessageSize = 65536;

  static uint32_t ppidOf(const DataBuffer& buffer);
  // The message a payload carries; nullopt for control and unknown identifiers.
  static std::optional<DataBuffer> messageOf(uint32_t ppid, const uint8_t* data, size_t size);

  // Watches webrtc for its SCTP elements; probes hold the returned wire.
  static std::shared_ptr<DataChannelWire> watch(GstElement* webrtc);
  ~DataChannelWire();
  DataChannelWire(const DataChannelWire&) = delete;
  DataChannelWire& operator=(const DataChannelWire&) = delete;

  // The largest message the peer's description allows.
  uint64_t peerMaxMessageSize() const;
  // Queues the message on the channel; false when webrtcbin refuses it.
  bool send(GstWebRTCDataChannel* channel, const DataBuffer& buffer);
  // webrtcbin signalled a message on the stream: the messages, whole and
  // with their kind, now due in order (none while an earlier one is still
  // incomplete; one signal, one message). nullopt when the probe saw nothing.
  std::optional<std::vector<DataBuffer>> takeArrived(int stream);
  // The stream's channel closed: nothing queued for it is still due.
  void forget(int stream);
  // The channels whose closing is under way.
  ClosingChannels& closings() { return closings_; }

 private:
  DataChannelWire();
  struct Probes;
  void elementAdded(GstElement* element);
  void probeEncoderPad(GstPad* pad);
  void probeDecoderPad(GstPad* pad);
  struct Joined {
    GstBuffer* buffer;              // what goes on to webrtcbin; null while incomplete
    std::optional<uint16_t> order;  // its place on the stream, when known
  };
  // Takes the piece.
  Joined join(int stream, GstBuffer* piece);
  void packetIn(GstBuffer* packet);
  std::optional<uint32_t> takeOutgoing(int stream);
  // A message (nullopt: control, which webrtcbin signals no message for).
  void arrived(int stream, std::optional<uint16_t> order, std::optional<DataBuffer> message);

  GWeakRef webrtc_;
  std::weak_ptr<DataChannelWire> self_;
  mutable std::mutex mutex_;
  std::mutex sendOrder_;  // one message at a time enters webrtcbin and the queue
  std::map<int, std::deque<uint32_t>> outgoing_;
  // Arrived messages in sending order; a slot stays empty while its message
  // is incomplete and holds back the ones behind it.
  struct Slot {
    std::optional<uint16_t> order;
    bool filled = false;
    std::optional<DataBuffer> message;
  };
  struct Inbox {
    std::deque<Slot> slots;
    std::optional<uint16_t> nextOrder;  // of the next slot to make
    size_t signalled = 0;               // webrtcbin's signals not yet answered by a message
  };
  std::map<int, Inbox> arrived_;
  SctpMessageLengths lengths_;
  std::map<int, GstBuffer*> held_;  // the pieces so far of an incomplete message
  ClosingChannels closings_;
};

}  // namespace rtc
