#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SctpMessageLengths.h"

namespace rtc {
namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void put32(Bytes& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v >> 16));
  put16(out, static_cast<uint16_t>(v));
}

Bytes chunk(uint8_t type, uint8_t flags, const Bytes& value) {
  Bytes out{type, flags};
  put16(out, static_cast<uint16_t>(4 + value.size()));
  out.insert(out.end(), value.begin(), value.end());
  while (out.size() % 4) out.push_back(0);
  return out;
}

enum Flags : uint8_t { kEnd = 1, kBegin = 2, kWhole = 3, kUnordered = 4 };

Bytes data(uint32_t tsn, uint16_t stream, uint16_t ssn, uint8_t flags, size_t size) {
  Bytes value;
  put32(value, tsn);
  put16(value, stream);
  put16(value, ssn);
  put32(value, 51);
  value.resize(value.size() + size, 'x');
  return chunk(0, flags, value);
}

Bytes init(uint32_t initialTsn) {
  Bytes value;
  put32(value, 1234);  // tag
  put32(value, 65536);
  put16(value, 1024);
  put16(value, 1024);
  put32(value, initialTsn);
  return chunk(1, 0, value);
}

Bytes forwardTsn(uint32_t cumulative, uint16_t stream, uint16_t ssn) {
  Bytes value;
  put32(value, cumulative);
  put16(value, stream);
  put16(value, ssn);
  return chunk(192, 0, value);
}

Bytes outgoingReset(uint16_t stream) {
  Bytes parameter;
  put16(parameter, 13);
  put16(parameter, 18);
  put32(parameter, 1);
  put32(parameter, 0);
  put32(parameter, 0);
  put16(parameter, stream);
  while (parameter.size() % 4) parameter.push_back(0);
  return chunk(130, 0, parameter);
}

// An SCTP packet: the common header and the chunks.
void feed(SctpMessageLengths& lengths, std::initializer_list<Bytes> chunks) {
  Bytes packet(12, 0);
  for (const Bytes& c : chunks) packet.insert(packet.end(), c.begin(), c.end());
  lengths.packetIn(packet.data(), packet.size());
}

size_t nextSize(const SctpMessageLengths& lengths, int stream) {
  auto next = lengths.next(stream);
  return next ? next->size : 0;
}

TEST(SctpMessageLengthsTest, WholeMessagesComeInSequenceOrder) {
  SctpMessageLengths lengths;
  feed(lengths, {init(100), data(100, 1, 0, kWhole, 20), data(101, 1, 1, kWhole, 7)});
  EXPECT_EQ(nextSize(lengths, 1), 20u);
  lengths.delivered(1);
  EXPECT_EQ(lengths.next(1)->ssn, 1);
  EXPECT_EQ(nextSize(lengths, 1), 7u);
  lengths.delivered(1);
  EXPECT_FALSE(lengths.next(1));
  EXPECT_FALSE(lengths.next(2)) << "a stream that carried nothing";
  EXPECT_TRUE(lengths.joinable(2));
}

TEST(SctpMessageLengthsTest, FragmentsOutOfOrderAndRetransmittedMakeOneLength) {
  SctpMessageLengths lengths;
  feed(lengths, {init(4294967294u)});  // the TSNs wrap inside the message
  feed(lengths, {data(4294967294u, 3, 0, kBegin, 1000)});
  feed(lengths, {data(0, 3, 0, kEnd, 10)});
  EXPECT_FALSE(lengths.next(3)) << "the middle is missing";
  feed(lengths, {data(4294967294u, 3, 0, kBegin, 1000)});  // again
  feed(lengths, {data(4294967295u, 3, 0, 0, 1000)});
  EXPECT_EQ(nextSize(lengths, 3), 2010u);
  feed(lengths, {data(4294967295u, 3, 0, 0, 1000), data(0, 3, 0, kEnd, 10)});
  lengths.delivered(3);
  EXPECT_FALSE(lengths.next(3)) << "retransmissions count once";
}

TEST(SctpMessageLengthsTest, ALaterWholeMessageHandedOutEarlyIsSkippedInOrder) {
  SctpMessageLengths lengths;
  feed(lengths, {init(1), data(1, 1, 0, kBegin, 1200), data(3, 1, 1, kWhole, 7)});
  EXPECT_FALSE(lengths.next(1)) << "sequence number 0 is incomplete";
  EXPECT_FALSE(lengths.takeWholeAhead(1, 8));
  EXPECT_EQ(lengths.takeWholeAhead(1, 7), uint16_t{1});
  feed(lengths, {data(2, 1, 0, kEnd, 100), data(4, 1, 2, kWhole, 9), data(5, 1, 3, kWhole, 9)});
  EXPECT_EQ(nextSize(lengths, 1), 1300u);
  // In line already, behind the next one.
  EXPECT_EQ(lengths.takeWholeAhead(1, 9), uint16_t{2});
  lengths.delivered(1);
  ASSERT_TRUE(lengths.next(1));
  EXPECT_EQ(lengths.next(1)->ssn, 3);
}

TEST(SctpMessageLengthsTest, UnorderedAndAbandonedStreamsCannotBeJoined) {
  SctpMessageLengths lengths;
  feed(lengths, {init(10), data(10, 1, 0, kWhole | kUnordered, 5), data(11, 2, 0, kBegin, 1200)});
  EXPECT_FALSE(lengths.joinable(1));
  EXPECT_TRUE(lengths.joinable(2));
  feed(lengths, {forwardTsn(11, 2, 0)});
  EXPECT_FALSE(lengths.joinable(2));
  EXPECT_FALSE(lengths.next(2));
  feed(lengths, {data(12, 4, 0, kWhole, 3)});
  EXPECT_EQ(nextSize(lengths, 4), 3u) << "the others go on";
}

TEST(SctpMessageLengthsTest, AResetStreamStartsAtSequenceNumberZeroAgain) {
  SctpMessageLengths lengths;
  feed(lengths, {init(1), data(1, 5, 0, kWhole, 4), data(2, 5, 1, kWhole, 4)});
  lengths.delivered(5);
  lengths.delivered(5);
  feed(lengths, {outgoingReset(5)});
  feed(lengths, {data(3, 5, 0, kWhole, 6)});
  EXPECT_EQ(nextSize(lengths, 5), 6u);
}

TEST(SctpMessageLengthsTest, TruncatedPacketsAreIgnored) {
  SctpMessageLengths lengths;
  Bytes packet(12, 0);
  Bytes bad = data(1, 1, 0, kWhole, 100);
  packet.insert(packet.end(), bad.begin(), bad.begin() + 30);
  lengths.packetIn(packet.data(), packet.size());
  lengths.packetIn(packet.data(), 5);
  EXPECT_FALSE(lengths.next(1));
  lengths.giveUp(1);
  EXPECT_FALSE(lengths.joinable(1));
}

}  // namespace
}  // namespace rtc
