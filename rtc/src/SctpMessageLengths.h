#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>

namespace rtc {

// Learns from the SCTP packets going into sctpdec how long each arriving
// message is. sctpdec hands a message larger than usrsctp's partial-delivery
// point (64 KiB) out in pieces and drops the end-of-record flag, so the
// lengths are what joins the pieces again. Only reliable ordered streams can
// be joined: their messages come out whole or in pieces, in stream sequence
// order. A stream that carries unordered or abandoned messages is marked
// unjoinable, and its pieces go on as they are.
class SctpMessageLengths {
 public:
  // usrsctp hands out a piece of an incomplete message only once this much
  // of it has arrived; a shorter piece ends its message.
  static constexpr size_t kPartialDeliveryPoint = 65536;

  // One SCTP packet (common header and chunks), as sctpdec gets it.
  void packetIn(const uint8_t* packet, size_t size);
  struct Message {
    uint16_t ssn;  // stream sequence number: the order the sender sent it in
    size_t size;
  };
  // The next message in order that sctpdec will hand out on the stream,
  // once all of it has arrived; nullopt while it has not.
  std::optional<Message> next(int stream) const;
  // That message has been handed out.
  void delivered(int stream);
  // usrsctp hands out a whole later message while an earlier one on the
  // same stream is still incomplete: the sequence number of the nearest one
  // of that size that has arrived whole (it then counts as handed out).
  std::optional<uint16_t> takeWholeAhead(int stream, size_t size);
  // False once the stream carried something that cannot be joined.
  bool joinable(int stream) const;
  // The pieces do not add up: the stream's pieces go on as they are.
  void giveUp(int stream);

 private:
  struct Fragment {
    uint16_t stream;
    uint16_t ssn;
    bool begins;
    bool ends;
    size_t size;
  };
  struct Stream {
    uint16_t nextSsn = 0;
    std::map<uint16_t, size_t> complete;  // by stream sequence number
    std::set<uint16_t> handedOutEarly;
    std::deque<Message> ready;            // in order
    bool joinable = true;
  };
  void data(uint32_t tsn, const Fragment& fragment);
  void assemble(uint32_t tsn);
  void forwardTsn(const uint8_t* value, size_t size);
  void streamReset(const uint8_t* value, size_t size);
  bool seen(uint32_t tsn) const;
  void markSeen(uint32_t tsn);
  void release(Stream& stream);

  std::optional<uint32_t> cumulativeTsn_;  // every TSN up to it has arrived
  std::set<uint32_t> seenAhead_;
  std::map<uint32_t, Fragment> pending_;  // fragments of messages not yet whole
  std::map<int, Stream> streams_;
  bool interleaved_ = false;  // I-DATA: sizes cannot be told this way
};

}  // namespace rtc
