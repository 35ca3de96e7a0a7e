/*
 * Builds small VP8 and H.264 payloads by hand and checks whether PictureNumbers::follows says each
 * one begins the picture right after the last. Byte builders feed a table of cases, and each case
 * runs its steps in order through one PictureNumbers object, so a verdict depends on the payloads
 * before it. A separate test covers empty and cut payloads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "PictureNumbers.h"

namespace rtc {
namespace {

using Payload = std::vector<uint8_t>;

// VP8 (RFC 7741): the start of partition 0 with a 15-bit picture ID.
Payload vp8(uint16_t pictureId, bool key, bool start = true) {
  // 0x10 in the first byte marks the start of a partition, and the top bit of the third says the
  // ID takes 15 bits: 7 becomes 0x80 0x07. The last byte's low bit is 0 for a key picture.
  return {uint8_t(start ? 0x90 : 0x80), 0x80, uint8_t(0x80 | (pictureId >> 8)), uint8_t(pictureId & 0xff),
          uint8_t(key ? 0x00 : 0x01)};
}
// Without the top bit the ID has only 7 bits, so 127 is followed by 0. These are never key
// pictures.
Payload vp8Short(uint8_t pictureId) { return {0x90, 0x80, uint8_t(pictureId & 0x7f), 0x01}; }

// H.264: a constrained-baseline parameter set with 4-bit frame numbers, and
// the first slice of a P picture (first_mb 0, slice_type 0, pps 0, frame_num).
const Payload kSps{0x67, 0x42, 0xc0, 0x1f, 0xc0};
// 0xb8 is 1 011 1 000: first_mb 0, slice_type 2, pps 0, then frame_num 0, so slice(1) is next.
const Payload kIdr{0x65, 0xb8, 0x00};
Payload slice(uint8_t frameNum, bool reference = true, uint32_t firstMacroblock = 0) {
  // "1" "1" "1" for three zero ue values, then frame_num in 4 bits.
  const uint8_t bits = uint8_t(0xe0 | (frameNum & 0x0f) << 1);
  // The two bits after the top one are nonzero only when other pictures refer to this one.
  const uint8_t header = reference ? 0x41 : 0x01;
  if (firstMacroblock == 0) return {header, bits, 0x00};
  // 0x40 starts with 010, the ue code for 1; frameNum is not written here.
  return {header, 0x40, 0x00};  // first_mb 1: a later slice of its picture
}
Payload fragmentStart(const Payload& unit) {
  // The unit's header byte is split over two: the upper bits join type 28, the type joins the
  // start bit. 0x65 becomes 0x7c 0x85, so the copy skips unit[0].
  Payload fu{uint8_t((unit[0] & 0xe0) | 28), uint8_t(0x80 | (unit[0] & 0x1f))};
  fu.insert(fu.end(), unit.begin() + 1, unit.end());
  return fu;
}
Payload aggregate(const std::vector<Payload>& units) {
  Payload stap{0x78};
  for (const Payload& unit : units) {
    // Each unit is preceded by its size in 16 bits, high byte first: kSps gives 0x00 0x05.
    stap.push_back(uint8_t(unit.size() >> 8));
    stap.push_back(uint8_t(unit.size() & 0xff));
    stap.insert(stap.end(), unit.begin(), unit.end());
  }
  return stap;
}

// The expected verdict holds only at this place in the sequence: slice(2) follows slice(1) but not
// kIdr.
struct Step {
  Payload payload;
  bool follows;
};

struct NumbersCase {
  const char* name;
  const char* codec;
  std::vector<Step> steps;
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes.
void PrintTo(const NumbersCase& c, std::ostream* out) { *out << c.name; }

class PictureNumbersTest : public ::testing::TestWithParam<NumbersCase> {};

TEST_P(PictureNumbersTest, TellsWhetherAPictureFollowsTheLast) {
  PictureNumbers numbers(GetParam().codec);
  int index = 0;
  for (const Step& step : GetParam().steps) {
    EXPECT_EQ(numbers.follows(step.payload.data(), step.payload.size()), step.follows) << "step " << index;
    ++index;
  }
}

// A refused picture still becomes the last one: after VP8 7, 9 is refused but 10 follows. Likewise
// H.264 15 is refused after the parameter set alone, yet 0 follows it in 4 bits.
INSTANTIATE_TEST_SUITE_P(
    Codecs, PictureNumbersTest,
    ::testing::Values(
        NumbersCase{"Vp8InOrder", "VP8", {{vp8(7, true), true}, {vp8(8, false), true}, {vp8(9, false), true}}},
        NumbersCase{"Vp8PictureMissing", "VP8", {{vp8(7, true), true}, {vp8(9, false), false}, {vp8(10, false), true}}},
        NumbersCase{"Vp8KeyAfterAJump", "VP8", {{vp8(7, false), false}, {vp8(40, true), true}}},
        NumbersCase{"Vp8NotAStart", "VP8", {{vp8(7, true), true}, {vp8(8, false, false), false}}},
        NumbersCase{"Vp8Wraps", "VP8", {{vp8(0x7fff, true), true}, {vp8(0, false), true}}},
        NumbersCase{"Vp8ShortIdsWrap", "VP8", {{vp8Short(126), false}, {vp8Short(127), true}, {vp8Short(0), true}}},
        NumbersCase{"H264InOrder", "H264", {{kSps, true}, {kIdr, true}, {slice(1), true}, {slice(2), true}}},
        NumbersCase{"H264PictureMissing", "H264", {{kSps, true}, {kIdr, true}, {slice(2), false}, {slice(3), true}}},
        NumbersCase{"H264LaterSliceBeginsNoPicture", "H264", {{kSps, true}, {kIdr, true}, {slice(1, true, 1), false}}},
        NumbersCase{"H264LaterSliceOfAKeyPictureBeginsNoPicture", "H264",
                    {{kSps, true}, {fragmentStart({0x65, 0x40, 0x00}), false}, {kIdr, true}}},
        NumbersCase{"H264NumbersWrap", "H264", {{kSps, true}, {slice(15), false}, {slice(0), true}}},
        // A picture none refers to leaves the number as it was.
        NumbersCase{"H264NonReferencePicture", "H264",
                    {{kSps, true}, {kIdr, true}, {slice(1, false), true}, {slice(1), true}, {slice(2), true}}},
        NumbersCase{"H264FragmentsAndAggregates", "H264",
                    {{aggregate({kSps, {0x68, 0xce, 0x3c, 0x80}}), true}, {fragmentStart(kIdr), true},
                     {fragmentStart(slice(1)), true}, {fragmentStart(slice(3)), false}}},
        NumbersCase{"H264WithoutParameterSetNothingFollows", "H264", {{slice(1), false}, {slice(2), false}}},
        NumbersCase{"OtherCodec", "H265", {{{0x40, 0x01, 0x00}, false}}}),
    [](const ::testing::TestParamInfo<NumbersCase>& info) { return std::string(info.param.name); });

TEST(PictureNumbersEdgeTest, EmptyAndTruncatedPayloadsFollowNothing) {
  PictureNumbers vp8Numbers("VP8"), h264Numbers("H264");
  EXPECT_FALSE(vp8Numbers.follows(nullptr, 0));
  const Payload cut{0x90, 0x80};
  EXPECT_FALSE(vp8Numbers.follows(cut.data(), cut.size()));
  const Payload cutFragment{0x7c, 0x81};
  EXPECT_FALSE(h264Numbers.follows(cutFragment.data(), cutFragment.size()));
  // The size field claims 32 bytes, but one follows.
  const Payload badAggregate{0x78, 0x00, 0x20, 0x67};
  EXPECT_FALSE(h264Numbers.follows(badAggregate.data(), badAggregate.size()));
}

}  // namespace
}  // namespace rtc
