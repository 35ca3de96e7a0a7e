#include <gtest/gtest.h>

#include <vector>

#include "RtcpFeedbackCounts.h"

namespace rtc {
namespace {

struct Message {
  unsigned type, format;
  uint32_t mediaSsrc;
  std::vector<uint8_t> fci;
};

struct FeedbackCase {
  const char* name;
  std::vector<Message> messages;
  uint32_t ssrc;
  FeedbackCounts expected;
};

void PrintTo(const FeedbackCase& row, std::ostream* out) { *out << row.name; }

const std::vector<uint8_t> kFirForTwo = {0x11, 0x22, 0x33, 0x44, 1, 0, 0, 0, 0xaa, 0xbb, 0xcc, 0xdd, 7, 0, 0, 0};

const FeedbackCase kCases[] = {
    {"NackCountsEachMessage", {{205, 1, 0x1234, {0, 5, 0, 0}}, {205, 1, 0x1234, {0, 9, 0, 1}}}, 0x1234, {2, 0, 0}},
    {"PliCountsForItsMediaSsrc", {{206, 1, 0x1234, {}}, {206, 1, 0x9999, {}}}, 0x1234, {0, 1, 0}},
    {"FirIgnoresTheHeaderSsrc", {{206, 4, 0x1234, kFirForTwo}}, 0x1234, {0, 0, 0}},
    {"FirWithACutEntryCountsTheWholeOnes", {{206, 4, 0, {0x11, 0x22, 0x33, 0x44, 1, 0, 0, 0, 0xaa, 0xbb}}}, 0x11223344,
     {0, 0, 1}},
    // Transport-wide congestion feedback and REMB ask for nothing.
    {"OtherFeedbackIsNoRequest", {{205, 15, 0x1234, {0, 1, 2, 3}}, {206, 15, 0x1234, {}}}, 0x1234, {0, 0, 0}},
};

class RtcpFeedbackCountsTest : public ::testing::TestWithParam<FeedbackCase> {};

TEST_P(RtcpFeedbackCountsTest, CountsRequestsByTheStreamAskedAbout) {
  auto counts = std::make_shared<RtcpFeedbackCounts>();
  for (const Message& message : GetParam().messages)
    counts->note(message.type, message.format, message.mediaSsrc, message.fci.data(), message.fci.size());
  const auto all = counts->counts();
  auto found = all.find(GetParam().ssrc);
  const FeedbackCounts got = found == all.end() ? FeedbackCounts() : found->second;
  EXPECT_EQ(got.nack, GetParam().expected.nack);
  EXPECT_EQ(got.pli, GetParam().expected.pli);
  EXPECT_EQ(got.fir, GetParam().expected.fir);
}

INSTANTIATE_TEST_SUITE_P(Messages, RtcpFeedbackCountsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtcpFeedbackCountsTest, FirForTwoStreamsCountsBoth) {
  auto counts = std::make_shared<RtcpFeedbackCounts>();
  counts->note(206, 4, 0, kFirForTwo.data(), kFirForTwo.size());
  const auto all = counts->counts();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.at(0x11223344).fir, 1u);
  EXPECT_EQ(all.at(0xaabbccdd).fir, 1u);
}

}  // namespace
}  // namespace rtc
