#include "PictureNumbers.h"

#include <vector>

namespace rtc {
namespace {

// Exp-Golomb and fixed-width fields of an H.264 unit, emulation prevention removed.
class Bits {
 public:
  Bits(const uint8_t* data, size_t size) {
    int zeros = 0;
    for (size_t i = 0; i < size && bytes_.size() < 64; ++i) {
      if (zeros >= 2 && data[i] == 3) {
        zeros = 0;
        continue;
      }
      zeros = data[i] == 0 ? zeros + 1 : 0;
      bytes_.push_back(data[i]);
    }
  }
  std::optional<uint32_t> bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (position_ >= bytes_.size() * 8) return std::nullopt;
      value = (value << 1) | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1);
      ++position_;
    }
    return value;
  }
  std::optional<uint32_t> golomb() {
    int zeros = 0;
    for (;;) {
      auto bit = bits(1);
      if (!bit) return std::nullopt;
      if (*bit) break;
      if (++zeros > 31) return std::nullopt;
    }
    auto rest = bits(zeros);
    if (!rest) return std::nullopt;
    return (1u << zeros) - 1 + *rest;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace

PictureNumbers::PictureNumbers(const std::string& codec)
    : kind_(codec == "VP8" ? Kind::kVp8 : codec == "H264" ? Kind::kH264 : Kind::kOther) {}

bool PictureNumbers::follows(const uint8_t* payload, size_t size) {
  if (!payload || size == 0) return false;
  if (kind_ == Kind::kVp8) return vp8(payload, size);
  if (kind_ == Kind::kH264) return h264(payload, size);
  return false;
}

// The payload descriptor (RFC 7741): the start of partition 0 carries the
// picture ID (7 or 15 bits) and the payload header tells a key frame.
bool PictureNumbers::vp8(const uint8_t* p, size_t size) {
  const bool start = (p[0] & 0x10) && (p[0] & 0x07) == 0;
  if (!start) return false;
  size_t at = 1;
  std::optional<uint32_t> id;
  uint32_t modulo = 0;
  if (p[0] & 0x80) {
    if (size <= at) return false;
    const uint8_t extensions = p[at++];
    if (extensions & 0x80) {
      if (size <= at) return false;
      if (p[at] & 0x80) {
        if (size <= at + 1) return false;
        id = ((p[at] & 0x7fu) << 8) | p[at + 1];
        modulo = 1u << 15;
        at += 2;
      } else {
        id = p[at] & 0x7fu;
        modulo = 1u << 7;
        at += 1;
      }
    }
    if (extensions & 0x40) ++at;                // TL0PICIDX
    if (extensions & (0x20 | 0x10)) ++at;       // TID, Y, KEYIDX
  }
  if (size <= at) return false;
  const bool key = (p[at] & 0x01) == 0;
  const bool next = id && last_ && *id == (*last_ + 1) % modulo;
  if (id) last_ = id;
  return key || next;
}

// RFC 6184: a single unit, the first of an aggregate, or the start of a fragment.
bool PictureNumbers::h264(const uint8_t* p, size_t size) {
  const int type = p[0] & 0x1f;
  if (type >= 1 && type <= 23) return h264Unit(p, size);
  if (type == 24) {  // STAP-A: each unit after its 16-bit size
    bool follows = false;
    for (size_t at = 1; at + 2 < size;) {
      const size_t length = (size_t(p[at]) << 8) | p[at + 1];
      at += 2;
      if (length == 0 || at + length > size) break;
      follows = h264Unit(p + at, length) || follows;
      at += length;
    }
    return follows;
  }
  if (type == 28 && size > 2 && (p[1] & 0x80)) {  // FU-A start: the unit's header rebuilt
    std::vector<uint8_t> unit(p + 1, p + size);
    unit[0] = uint8_t((p[0] & 0xe0) | (p[1] & 0x1f));
    return h264Unit(unit.data(), unit.size());
  }
  return false;
}

bool PictureNumbers::h264Unit(const uint8_t* unit, size_t size) {
  const int type = unit[0] & 0x1f;
  Bits bits(unit + 1, size - 1);
  if (type == 7) {
    // profile_idc, constraints, level_idc, seq_parameter_set_id; the
    // profiles with chroma fields are not read: no number is trusted then.
    auto profile = bits.bits(8);
    frameNumBits_.reset();
    if (!profile || !bits.bits(16) || !bits.golomb()) return true;
    const int p = static_cast<int>(*profile);
    if (p == 100 || p == 110 || p == 122 || p == 244 || p == 44 || p == 83 || p == 86 || p == 118 || p == 128 ||
        p == 138 || p == 139 || p == 134 || p == 135)
      return true;
    if (auto log2 = bits.golomb(); log2 && *log2 <= 12) frameNumBits_ = static_cast<int>(*log2) + 4;
    return true;  // parameters come with a key picture
  }
  if (type != 1 && type != 5) return false;
  // Only a picture's first slice begins it.
  auto firstMacroblock = bits.golomb();
  if (!firstMacroblock || *firstMacroblock != 0) return false;
  if (type == 5) {
    last_ = 0;
    lastWasReference_ = true;
    return true;
  }
  if (!bits.golomb() || !bits.golomb() || !frameNumBits_) return false;
  auto frameNum = bits.bits(*frameNumBits_);
  if (!frameNum) return false;
  const uint32_t modulo = 1u << *frameNumBits_;
  const bool next = last_ && *frameNum == (lastWasReference_ ? (*last_ + 1) % modulo : *last_);
  last_ = frameNum;
  lastWasReference_ = (unit[0] & 0x60) != 0;
  return next;
}

}  // namespace rtc
