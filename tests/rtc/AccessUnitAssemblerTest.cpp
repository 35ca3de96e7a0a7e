/*
 * Tests how encoded pieces are joined into whole pictures and how a key picture is recognised from
 * its bytes. The first suite feeds pieces one by one to a single `AccessUnitAssembler` and
 * collects what each call returns; the second asks its static check about one finished unit. Both
 * are driven by tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AccessUnitAssembler.h"

namespace rtc {
namespace {

struct Piece {
  uint32_t timestamp;
  std::string bytes;
  bool key;
  bool marker;
};

struct AssemblyCase {
  const char* name;
  std::vector<Piece> pieces;
  std::vector<std::string> pictures;  // what comes out, in order
  std::vector<bool> keys;
};

// GoogleTest finds this by its name and prints the case's name instead of its raw bytes.
void PrintTo(const AssemblyCase& c, std::ostream* out) { *out << c.name; }

class AccessUnitAssemblerTest : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(AccessUnitAssemblerTest, JoinsThePiecesOfEachPicture) {
  AccessUnitAssembler assembler;
  std::vector<std::string> pictures;
  std::vector<bool> keys;
  for (const Piece& piece : GetParam().pieces) {
    EncodedFrame frame;
    frame.data.assign(piece.bytes.begin(), piece.bytes.end());
    frame.rtpTimestamp = piece.timestamp;
    frame.keyFrame = piece.key;
    // One call can return no picture, as when a piece waits for its marker, or several, so the
    // results are collected in a loop.
    for (const EncodedFrame& out : assembler.add(std::move(frame), piece.marker)) {
      pictures.emplace_back(out.data.begin(), out.data.end());
      keys.push_back(out.keyFrame);
    }
  }
  EXPECT_EQ(pictures, GetParam().pictures);
  EXPECT_EQ(keys, GetParam().keys);
}

// A picture ends at its marker or when a piece with another timestamp arrives. In the lost marker
// case, "y1" at timestamp 2 releases "x", and "y2" with its marker then releases "y1y2". One key
// piece is enough to make the joined picture a key picture, even if it is not the first.
INSTANTIATE_TEST_SUITE_P(
    Pieces, AccessUnitAssemblerTest,
    ::testing::Values(
        AssemblyCase{"OneWholePicturePerPiece", {{1, "a", true, true}, {2, "b", false, true}}, {"a", "b"}, {true, false}},
        AssemblyCase{"SlicesOfOneTimestampJoinUntilTheMarker",
                     {{1, "s1", true, false}, {1, "s2", true, false}, {1, "s3", true, true}, {2, "p", false, true}},
                     {"s1s2s3", "p"},
                     {true, false}},
        AssemblyCase{"ALostMarkerEndsThePictureAtTheNextTimestamp",
                     {{1, "x", false, false}, {2, "y1", false, false}, {2, "y2", false, true}},
                     {"x", "y1y2"},
                     {false, false}},
        AssemblyCase{"AKeyPieceMakesTheWholePictureKey", {{5, "d", false, false}, {5, "k", true, true}}, {"dk"}, {true}},
        AssemblyCase{"APictureWithoutMarkerWaits", {{7, "w", false, false}}, {}, {}}),
    [](const ::testing::TestParamInfo<AssemblyCase>& info) { return std::string(info.param.name); });

struct KeyCase {
  const char* name;
  std::vector<uint8_t> unit;
  bool hevc;
  bool key;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyPictureTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyPictureTest, OnlyAnIdrOrIrapSliceMakesAKeyPicture) {
  // The codec has to be passed in, because H.264 and H.265 keep the unit type in different bits of
  // the header.
  EXPECT_EQ(AccessUnitAssembler::holdsKeyPicture(GetParam().unit, GetParam().hevc), GetParam().key);
}

// The units mix three-byte and four-byte start codes, and both must be found. Parameter sets alone
// do not make a key picture.
INSTANTIATE_TEST_SUITE_P(
    Units, KeyPictureTest,
    ::testing::Values(
        KeyCase{"H264Idr", {0, 0, 0, 1, 0x09, 0xf0, 0, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2, 0, 0, 1, 0x65, 3}, false, true},
        // A lost key picture's second slice leaves its parameter sets before the next picture's slices.
        KeyCase{"H264ParameterSetsBeforeAP", {0, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2, 0, 0, 0, 1, 0x09, 0xf0,
                                              0, 0, 1, 0x41, 3, 0, 0, 1, 0x41, 4}, false, false},
        KeyCase{"H264Empty", {}, false, false},
        KeyCase{"H265Idr", {0, 0, 0, 1, 0x40, 1, 0, 0, 1, 0x42, 1, 0, 0, 1, 0x26, 1, 9}, true, true},
        KeyCase{"H265Cra", {0, 0, 1, 0x2a, 1, 9}, true, true},
        KeyCase{"H265Trail", {0, 0, 0, 1, 0x40, 1, 0, 0, 1, 0x02, 1, 9}, true, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rtc
