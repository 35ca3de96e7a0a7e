#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace rtc {

// What the packets going into a depayloader tell of the pictures coming out
// of it: each picture's RTP timestamp, and whether it lost packets for good.
// The depayloader pushes a picture from inside the chain of a packet, so a
// picture comes out between two packets' notes.
class PictureTimestamps {
 public:
  // depayloaderMarks: the depayloader flags the buffer that a marker packet
  // completed (H.264, H.265); VP8's does not, so there the marker of the
  // packet in whose chain the buffer came out tells.
  explicit PictureTimestamps(bool depayloaderMarks = true) : depayloaderMarks_(depayloaderMarks) {}

  // A packet the jitter buffer let through, after `lostBefore` it gave up on;
  // begins: it begins a picture whose number follows the last picture's.
  void onPacket(uint32_t timestamp, bool marker, uint32_t lostBefore, bool beginsNext = false);
  // A packet of padding alone (a sender without rtx probes the path on its
  // media SSRC): part of no picture, never sent again when asked for.
  void onPadding(uint32_t timestamp, uint32_t lostBefore);
  // The RTP timestamp of the picture pushed now: that of the packet that
  // completed it (its marker), or of the one before a packet that began the
  // next picture. The jitter buffer's PTS is a clock of its own that can
  // stand still over several pictures.
  uint32_t timestampOf(bool bufferMarker) const {
    return bufferMarker || (!depayloaderMarks_ && currentMarker_) ? current_ : previous_;
  }
  bool damaged(uint32_t timestamp) const;
  // Whether the picture pushed now with this timestamp is damaged: it lost
  // packets, or a damaged picture since the last one pushed never came out
  // on its own. The depayloader then dropped it or kept its remains (an
  // access unit delimiter, a slice without its start) for this one, and
  // either way this picture refers to one the decoder does not have.
  bool damagedOutput(uint32_t timestamp);
  bool seenAny() const { return seen_; }

 private:
  void markDamaged(uint32_t timestamp);

  const bool depayloaderMarks_;
  bool seen_ = false;
  uint32_t current_ = 0;
  uint32_t previous_ = 0;
  bool currentMarker_ = false;
  std::deque<uint32_t> damaged_;  // newest last
  std::optional<uint32_t> lastOutput_;
};

}  // namespace rtc
