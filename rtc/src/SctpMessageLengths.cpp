/*
 * Reads the peer's SCTP packets and works out the size of each whole ordered message, stream by
 * stream, in delivery order. packetIn() splits a packet into chunks; a data chunk is dropped if
 * its TSN was seen before, joined with its neighbours once the message is whole, and its size is
 * then queued by stream sequence number (SSN). The reader looks at the queue's front with next()
 * and removes it with delivered(), or takes a later message with takeWholeAhead(). A stream whose
 * order can no longer be followed is given up, which joinable() reports. No method takes a lock,
 * so calls must not overlap.
 */
#include "SctpMessageLengths.h"

#include <iterator>

namespace rtc {
namespace {

enum ChunkType : uint8_t {
  kData = 0,
  kInit = 1,
  kInitAck = 2,
  kReconfig = 130,
  kIData = 64,
  kForwardTsn = 192,
};
// A chunk with both kBegins and kEnds holds a whole message; one with neither is a middle
// fragment.
enum DataFlags : uint8_t { kEnds = 0x01, kBegins = 0x02, kUnordered = 0x04 };
constexpr uint16_t kOutgoingResetRequest = 13;

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// Each byte is widened first: shifting a promoted int by 24 could run into its sign bit.
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
// TSNs wrap: a is at or before b.
bool notAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }

}  // namespace

void SctpMessageLengths::packetIn(const uint8_t* packet, size_t size) {
  size_t offset = 12;  // common header
  while (offset + 4 <= size) {
    const uint8_t type = packet[offset];
    const uint8_t flags = packet[offset + 1];
    const size_t length = be16(packet + offset + 2);
    // A chunk's length counts its own 4-byte header. A smaller one would make valueSize wrap, and
    // 0 would never move offset on. Chunks read before a malformed one keep their effect.
    if (length < 4 || offset + length > size) return;
    const uint8_t* value = packet + offset + 4;
    const size_t valueSize = length - 4;
    switch (type) {
      case kData:
        // TSN (4), stream (2), SSN (2) and protocol identifier (4) come before the payload: a
        // chunk length of 17 leaves a value of 13 bytes and a payload of 1.
        if (valueSize >= 12) {
          const uint16_t stream = be16(value + 4);
          // Unordered messages have no place in the SSN order. The chunk still goes to data(), as
          // its TSN must count as seen.
          if (flags & kUnordered) giveUp(stream);
          data(be32(value),
               Fragment{stream, be16(value + 6), (flags & kBegins) != 0, (flags & kEnds) != 0, valueSize - 12});
        }
        break;
      case kInit:
      case kInitAck:
        if (valueSize >= 16) {
          // The peer's first TSN; what came before belongs to an older association.
          cumulativeTsn_ = be32(value + 12) - 1;
          seenAhead_.clear();
          pending_.clear();
          streams_.clear();
        }
        break;
      case kIData:
        // From here on joinable() is false for every stream.
        interleaved_ = true;
        break;
      case kForwardTsn:
        forwardTsn(value, valueSize);
        break;
      case kReconfig:
        streamReset(value, valueSize);
        break;
      default:
        break;
    }
    // Chunks are padded to 4 bytes outside their length: 17 moves on by 20.
    offset += (length + 3) & ~size_t(3);
  }
}

bool SctpMessageLengths::seen(uint32_t tsn) const {
  return (cumulativeTsn_ && notAfter(tsn, *cumulativeTsn_)) || seenAhead_.count(tsn) != 0;
}

void SctpMessageLengths::markSeen(uint32_t tsn) {
  // Without an INIT seen, the first TSN to arrive becomes the starting point, and earlier ones
  // then count as seen.
  if (!cumulativeTsn_) cumulativeTsn_ = tsn - 1;
  // After 10, TSN 12 waits in seenAhead_; when 11 comes, the cumulative TSN moves to 11 and then
  // over 12.
  if (tsn != *cumulativeTsn_ + 1) {
    seenAhead_.insert(tsn);
    return;
  }
  cumulativeTsn_ = tsn;
  while (seenAhead_.erase(*cumulativeTsn_ + 1)) ++*cumulativeTsn_;
}

void SctpMessageLengths::data(uint32_t tsn, const Fragment& fragment) {
  if (seen(tsn)) return;  // a retransmission
  markSeen(tsn);
  pending_[tsn] = fragment;
  assemble(tsn);
}

// A message's fragments have consecutive TSNs from its first to its last.
void SctpMessageLengths::assemble(uint32_t tsn) {
  // Needs tsn in pending_. Walks back to the beginning and on to the end, and gives up at a gap;
  // the fragment that fills the gap starts the walk again. If 5, 7 and 6 arrive in that order, the
  // message is joined at 6.
  uint32_t first = tsn, last = tsn;
  while (!pending_.at(first).begins) {
    if (!pending_.count(first - 1)) return;
    --first;
  }
  while (!pending_.at(last).ends) {
    if (!pending_.count(last + 1)) return;
    ++last;
  }
  // A copy, because its entry is erased in the loop below.
  const Fragment head = pending_.at(first);
  size_t size = 0;
  for (uint32_t t = first;; ++t) {
    size += pending_.at(t).size;
    pending_.erase(t);
    // Compares for equality because TSNs wrap: a message may run from 4294967295 to 0.
    if (t == last) break;
  }
  Stream& stream = streams_[head.stream];
  // The fragments of a stream given up are still erased above, so they do not pile up.
  if (!stream.joinable) return;
  stream.complete[head.ssn] = size;
  release(stream);
}

// Moves sizes to ready while the next SSN is known. With 4 just completed, 5 handed out early and
// 6 complete, it queues 4, steps over 5, queues 6 and stops at 7.
void SctpMessageLengths::release(Stream& stream) {
  for (;; ++stream.nextSsn) {
    auto found = stream.complete.find(stream.nextSsn);
    if (found != stream.complete.end()) {
      stream.ready.push_back({stream.nextSsn, found->second});
      stream.complete.erase(found);
    } else if (!stream.handedOutEarly.erase(stream.nextSsn)) {
      return;
    }
  }
}

// Finds a message by its size alone, takes it out of the order and returns its SSN. Entry 0 of
// ready is left out, since next() gives that one.
std::optional<uint16_t> SctpMessageLengths::takeWholeAhead(int stream, size_t size) {
  auto found = streams_.find(stream);
  if (found == streams_.end()) return std::nullopt;
  Stream& ahead = found->second;
  // Behind the next one in order: already in line, else still waiting for an earlier one.
  for (size_t i = 1; i < ahead.ready.size(); ++i) {
    if (ahead.ready[i].size != size) continue;
    const uint16_t ssn = ahead.ready[i].ssn;
    ahead.ready.erase(ahead.ready.begin() + static_cast<std::ptrdiff_t>(i));
    return ssn;
  }
  // Nearness is the distance from nextSsn modulo 65536: with nextSsn 65534, SSN 65535 is 1 away
  // and SSN 2 is 4 away, so 65535 wins.
  std::optional<uint16_t> nearest;
  for (const auto& [ssn, length] : ahead.complete)
    if (length == size && (!nearest || static_cast<uint16_t>(ssn - ahead.nextSsn) <
                                           static_cast<uint16_t>(*nearest - ahead.nextSsn)))
      nearest = ssn;
  if (!nearest) return std::nullopt;
  ahead.complete.erase(*nearest);
  // Lets release() step over this SSN later instead of waiting for it.
  ahead.handedOutEarly.insert(*nearest);
  return nearest;
}

// Abandoned messages: their streams skip sequence numbers from now on.
void SctpMessageLengths::forwardTsn(const uint8_t* value, size_t size) {
  if (size < 4) return;
  const uint32_t cumulative = be32(value);
  for (auto it = pending_.begin(); it != pending_.end();)
    it = notAfter(it->first, cumulative) ? pending_.erase(it) : std::next(it);
  for (auto it = seenAhead_.begin(); it != seenAhead_.end();)
    it = notAfter(*it, cumulative) ? seenAhead_.erase(it) : std::next(it);
  // Moves forward only: a late chunk with an older TSN changes nothing.
  if (!cumulativeTsn_ || notAfter(*cumulativeTsn_, cumulative)) cumulativeTsn_ = cumulative;
  while (seenAhead_.erase(*cumulativeTsn_ + 1)) ++*cumulativeTsn_;
  // Each entry is a stream and an SSN, 2 bytes each; only the stream is needed to give it up.
  for (size_t offset = 4; offset + 4 <= size; offset += 4) giveUp(be16(value + offset));
}

// The peer starts its outgoing streams over at sequence number 0.
void SctpMessageLengths::streamReset(const uint8_t* value, size_t size) {
  size_t offset = 0;
  while (offset + 4 <= size) {
    const uint16_t type = be16(value + offset);
    const size_t length = be16(value + offset + 2);
    if (length < 4 || offset + length > size) return;
    if (type == kOutgoingResetRequest && length >= 16) {
      // Leaves ready alone: those messages came before the reset and are still to be delivered.
      auto restart = [](Stream& stream) {
        stream.nextSsn = 0;
        stream.complete.clear();
        stream.handedOutEarly.clear();
      };
      // 16 bytes are the fixed part, so no stream is listed and the reset covers all of them. A
      // length of 20 lists two streams.
      if (length == 16) {
        for (auto& [id, stream] : streams_) restart(stream);
      } else {
        for (size_t at = offset + 16; at + 2 <= offset + length; at += 2) restart(streams_[be16(value + at)]);
      }
    }
    offset += (length + 3) & ~size_t(3);
  }
}

std::optional<SctpMessageLengths::Message> SctpMessageLengths::next(int stream) const {
  auto found = streams_.find(stream);
  if (found == streams_.end() || found->second.ready.empty()) return std::nullopt;
  return found->second.ready.front();
}

// Call once for each message next() showed, after it was delivered; with nothing queued it does
// nothing.
void SctpMessageLengths::delivered(int stream) {
  auto found = streams_.find(stream);
  if (found != streams_.end() && !found->second.ready.empty()) found->second.ready.pop_front();
}

bool SctpMessageLengths::joinable(int stream) const {
  if (interleaved_) return false;
  auto found = streams_.find(stream);
  // A stream not heard of yet counts as joinable.
  return found == streams_.end() || found->second.joinable;
}

// Creates the entry if needed, so that a stream without data so far is refused too. It lasts until
// an INIT clears streams_.
void SctpMessageLengths::giveUp(int stream) {
  Stream& given = streams_[stream];
  given.joinable = false;
  given.complete.clear();
  given.handedOutEarly.clear();
  given.ready.clear();
}

}  // namespace rtc
