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
    for (const EncodedFrame& out : assembler.add(std::move(frame), piece.marker)) {
      pictures.emplace_back(out.data.begin(), out.data.end());
      keys.push_back(out.keyFrame);
    }
  }
  EXPECT_EQ(pictures, GetParam().pictures);
  EXPECT_EQ(keys, GetParam().keys);
}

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

}  // namespace
}  // namespace rtc
