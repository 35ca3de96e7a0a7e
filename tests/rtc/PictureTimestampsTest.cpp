#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PictureTimestamps.h"

namespace rtc {
namespace {

struct Packet {
  uint32_t timestamp;
  bool marker;
  uint32_t lostBefore;
  bool padding = false;     // padding alone, part of no picture
  bool beginsNext = false;  // begins the picture numbered after the last
};

struct LossCase {
  const char* name;
  std::vector<Packet> packets;
  std::vector<uint32_t> damaged;
  std::vector<uint32_t> whole;
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

class PictureTimestampsTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(PictureTimestampsTest, TellsWhichPicturesLostPackets) {
  PictureTimestamps pictures;
  for (const Packet& p : GetParam().packets) {
    if (p.padding) pictures.onPadding(p.timestamp, p.lostBefore);
    else pictures.onPacket(p.timestamp, p.marker, p.lostBefore, p.beginsNext);
  }
  for (uint32_t t : GetParam().damaged) EXPECT_TRUE(pictures.damaged(t)) << "picture " << t << " lost packets";
  for (uint32_t t : GetParam().whole) EXPECT_FALSE(pictures.damaged(t)) << "picture " << t << " is whole";
}

INSTANTIATE_TEST_SUITE_P(
    Losses, PictureTimestampsTest,
    ::testing::Values(
        LossCase{"NoLoss", {{1, false, 0}, {1, true, 0}, {2, true, 0}}, {}, {1, 2}},
        LossCase{"LossInsideAPicture", {{1, true, 0}, {2, false, 0}, {2, true, 1}, {3, true, 0}}, {2}, {1, 3}},
        LossCase{"LostStartAfterAnEndedPicture", {{1, true, 0}, {2, true, 2}, {3, true, 0}}, {2}, {1, 3}},
        LossCase{"LostEndOfAPictureAndStartOfTheNext", {{1, false, 0}, {2, true, 1}, {3, true, 0}}, {1, 2}, {3}},
        // A sender without rtx pads after a picture's end with its timestamp
        // and never sends padding again: what went between was padding.
        LossCase{"LostPaddingBetweenPaddingAfterAnEndedPicture",
                 {{1, true, 0}, {1, false, 0, true}, {1, false, 3, true}, {2, true, 0}}, {}, {1, 2}},
        LossCase{"LostPaddingRightAfterAnEndedPicture", {{1, true, 0}, {1, false, 1, true}, {2, true, 0}}, {}, {1, 2}},
        // Padding after a gap where a picture had not ended: its end was lost.
        LossCase{"LostEndOfAPictureBeforePadding", {{1, false, 0}, {1, false, 2, true}, {2, true, 0}}, {1}, {2}},
        // Padding of a later timestamp: a whole picture went in the gap.
        LossCase{"LostWholePictureBeforeItsPadding", {{1, true, 0}, {2, false, 4, true}, {3, true, 0}}, {2}, {1, 3}},
        // The next picture by number after an ended one: what went between was padding.
        LossCase{"LostPaddingBeforeTheNextPictureByNumber",
                 {{1, true, 0}, {1, false, 0, true}, {2, true, 2, false, true}}, {}, {1, 2}},
        LossCase{"NextPictureByNumberAfterAnUnendedPicture", {{1, false, 0}, {2, true, 1, false, true}}, {1, 2}, {}},
        // Padding tells nothing of a gap it does not end.
        LossCase{"LostStartOfAPictureAfterPadding", {{1, true, 0}, {1, false, 0, true}, {2, true, 1}}, {2}, {1}}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

TEST(PictureTimestampsOrderTest, PicturePushedOnATimestampChangeTakesThePreviousPacketsTimestamp) {
  PictureTimestamps pictures;
  pictures.onPacket(100, false, 0);
  pictures.onPacket(100, false, 0);
  pictures.onPacket(200, false, 0);  // began the next picture: 100 comes out now, without a marker
  EXPECT_EQ(pictures.timestampOf(false), 100u);
  pictures.onPacket(200, true, 0);
  EXPECT_EQ(pictures.timestampOf(true), 200u);
}

// VP8's depayloader gives a frame that spans packets out without the
// marker flag; the packet it came out on carried it.
TEST(PictureTimestampsOrderTest, UnflaggedFrameOfAMarkerPacketTakesThatPacketsTimestamp) {
  PictureTimestamps vp8(false);
  vp8.onPacket(100, true, 0);
  vp8.onPacket(200, false, 0);
  vp8.onPacket(200, true, 0);
  EXPECT_EQ(vp8.timestampOf(false), 200u);
  PictureTimestamps h264(true);
  h264.onPacket(100, true, 0);
  h264.onPacket(200, false, 0);
  EXPECT_EQ(h264.timestampOf(false), 100u) << "a picture pushed when the next began";
}

// A picture whose slice start was lost: the depayloader drops the rest of
// its slice and keeps its access unit delimiter for the next picture, which
// comes out whole by its own packets but refers to the one lost.
TEST(PictureTimestampsOutputTest, ADamagedPictureThatNeverCameOutDamagesTheNextPushed) {
  PictureTimestamps pictures;
  pictures.onPacket(100, true, 0);
  EXPECT_FALSE(pictures.damagedOutput(100));
  pictures.onPacket(200, false, 0);  // the delimiter
  pictures.onPacket(200, true, 1);   // the slice's start lost: nothing comes out for 200
  pictures.onPacket(300, false, 0);
  pictures.onPacket(300, true, 0);
  EXPECT_FALSE(pictures.damaged(300)) << "300 lost none of its own packets";
  EXPECT_TRUE(pictures.damagedOutput(300)) << "300 came out after 200, which lost packets and never came out";
  pictures.onPacket(400, true, 0);
  EXPECT_FALSE(pictures.damagedOutput(400)) << "400 follows 300, which came out";
}

TEST(PictureTimestampsOutputTest, PiecesOfOnePictureAndTimestampsAcrossTheWrapKeepTheirOwnVerdict) {
  PictureTimestamps pictures;
  pictures.onPacket(0xfffffff0u, true, 0);
  EXPECT_FALSE(pictures.damagedOutput(0xfffffff0u));
  pictures.onPacket(0x10u, false, 2);  // 0x10 lost its start
  EXPECT_TRUE(pictures.damagedOutput(0x10u));
  EXPECT_TRUE(pictures.damagedOutput(0x10u)) << "a second piece of the damaged picture";
  pictures.onPacket(0x10u, true, 0);
  pictures.onPacket(0x20u, true, 0);
  EXPECT_FALSE(pictures.damagedOutput(0x20u)) << "the damaged picture came out before it";
}

TEST(PictureTimestampsOutputTest, PaddingBetweenPicturesLeavesTheirTimestampsAndVerdicts) {
  PictureTimestamps pictures;
  pictures.onPacket(100, true, 0);
  EXPECT_FALSE(pictures.damagedOutput(100));
  pictures.onPadding(100, 0);
  pictures.onPadding(100, 2);
  pictures.onPacket(200, false, 0);
  EXPECT_EQ(pictures.timestampOf(false), 100u) << "the picture before the padding";
  pictures.onPacket(200, true, 0);
  EXPECT_EQ(pictures.timestampOf(true), 200u);
  EXPECT_FALSE(pictures.damagedOutput(200)) << "only padding was lost before 200";
}

}  // namespace
}  // namespace rtc
