/*
 * Sends tables of messages over one data channel between two local peers and checks that the far
 * end gets them whole, in order and with their kind. The fixture connects the peers and puts a
 * recorder on both channel ends. exchange() then sends a table from one end and compares it, row
 * by row, with what the other end's recorder gathered. The last test goes over the size limit and
 * checks that the channel survives the refusal.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestPeer.h"

namespace rtc::test {
namespace {

// Bytes 0..255 over and over: a cut, a shift or a lost chunk shows.
std::string pattern(size_t size, int seed) {
  std::string text(size, '\0');
  // The seed shifts the start: seed 2 gives 2, 3, 4 and so on, and reaches 0 again at i = 254.
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i + seed) % 256);
  return text;
}

// Text that survives as text: printable, with NUL bytes inside.
std::string textPattern(size_t size, int seed) {
  std::string text(size, 'a');
  // NUL bytes fall at 13, 110, 207 and so on, so even a 16-byte text holds one.
  for (size_t i = 0; i < size; ++i) text[i] = i % 97 == 13 ? '\0' : static_cast<char>('a' + (i + seed) % 26);
  return text;
}

struct Message {
  const char* name;
  DataBuffer buffer;
};

// Strings with a NUL inside need their length spelled out: "before\0after" is 12 bytes, but built
// from the bare literal it would end after 6.
std::vector<Message> ordinaryAndOddMessages() {
  return {
      {"empty text", {"", false}},
      {"empty binary", {"", true}},
      {"text with NUL", {std::string("before\0after", 12), false}},
      {"lone NUL text", {std::string(1, '\0'), false}},
      {"16 B text", {textPattern(16, 1), false}},
      {"16 B binary", {pattern(16, 2), true}},
      {"64 KiB text", {textPattern(65536, 3), false}},
      {"64 KiB binary", {pattern(65536, 4), true}},
      {"after the others", {"still open", false}},
  };
}

std::vector<Message> largeMessages() {
  return {
      {"64 KiB + 1 binary", {pattern(65537, 8), true}},
      {"200,000 B binary", {pattern(200000, 5), true}},
      {"two pieces exactly", {pattern(2 * 66304, 9), true}},
      {"small between", {"between", false}},
      {"256 KiB text", {textPattern(262144, 6), false}},
      {"256 KiB binary", {pattern(262144, 7), true}},
      {"after the large ones", {"still open", false}},
  };
}

// Sends every message, then checks that the other end got each one whole,
// in order, with its kind, and that both ends stayed open.
void exchange(DataChannel& from, ChannelRecorder& fromRecorder, ChannelRecorder& to, const char* direction,
              const std::vector<Message>& table) {
  SCOPED_TRACE(direction);
  // Read before sending, since arrivals may start during the loop below. Rows are then matched
  // from this offset, past what the recorder already held.
  const size_t before = to.messages().size();
  for (const Message& m : table) EXPECT_TRUE(from.send(m.buffer)) << m.name;
  // Must be an ASSERT: with fewer messages, got[before + i] would read past the end.
  ASSERT_TRUE(to.waitMessages(before + table.size(), 20000)) << "got " << to.messages().size() - before;
  auto got = to.messages();
  for (size_t i = 0; i < table.size(); ++i) {
    const DataBuffer& arrived = got[before + i];
    EXPECT_EQ(arrived.binary, table[i].buffer.binary) << table[i].name;
    EXPECT_EQ(arrived.data.size(), table[i].buffer.data.size()) << table[i].name;
    // Compared as a bool, so a mismatch does not print up to 256 KiB of bytes.
    EXPECT_TRUE(arrived.data == table[i].buffer.data) << table[i].name << " differs";
  }
  EXPECT_EQ(from.state(), DataChannelState::kOpen);
  EXPECT_EQ(to.channel()->state(), DataChannelState::kOpen);
  // The recorded states are checked too, so a channel that left open for a moment also fails.
  for (DataChannelState state : fromRecorder.states()) EXPECT_EQ(state, DataChannelState::kOpen);
  for (DataChannelState state : to.states()) EXPECT_EQ(state, DataChannelState::kOpen);
}

// Two connected peers with one open channel, for each test.
class DataChannelMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory = makeTestFactory();
    ASSERT_TRUE(factory);
    a = std::make_unique<TestPeer>(*factory);
    b = std::make_unique<TestPeer>(*factory);
    ASSERT_TRUE(a->pc && b->pc);
    local = a->pc->createDataChannel("messages", {});
    ASSERT_TRUE(local);
    // Attached before negotiation, so the recorder is in place when the channel opens.
    left = std::make_unique<ChannelRecorder>(local);
    ASSERT_TRUE(TestPeer::negotiate(*a, *b));
    ASSERT_TRUE(left->waitState(DataChannelState::kOpen));
    remote = b->waitRemoteChannel();
    ASSERT_TRUE(remote);
    right = std::make_unique<ChannelRecorder>(remote);
    ASSERT_TRUE(right->waitState(DataChannelState::kOpen));
  }
  void TearDown() override {
    right.reset();
    left.reset();
    if (a) a->pc->close();
    if (b) b->pc->close();
  }
  // Declared first and so destroyed last, after the peers made from it.
  std::unique_ptr<PeerConnectionFactory> factory;
  std::unique_ptr<TestPeer> a, b;
  std::shared_ptr<DataChannel> local, remote;
  std::unique_ptr<ChannelRecorder> left, right;
};

TEST_F(DataChannelMessagesTest, EmptyAndNulMessagesArriveWholeWithTheirKindBothWays) {
  exchange(*local, *left, *right, "offerer to answerer", ordinaryAndOddMessages());
  exchange(*remote, *right, *left, "answerer to offerer", ordinaryAndOddMessages());
}

TEST_F(DataChannelMessagesTest, LargeMessagesUpTo256KiBArriveWholeBothWays) {
  // Both descriptions say how large a message may be.
  for (TestPeer* peer : {a.get(), b.get()}) {
    auto description = peer->pc->localDescription();
    ASSERT_TRUE(description);
    EXPECT_NE(description->sdp.find("a=max-message-size:262144"), std::string::npos) << description->sdp;
  }
  exchange(*local, *left, *right, "offerer to answerer", largeMessages());
  exchange(*remote, *right, *left, "answerer to offerer", largeMessages());
}

TEST_F(DataChannelMessagesTest, TooLargeIsRefusedAndTheChannelStaysOpen) {
  // One byte over the announced 262144.
  EXPECT_FALSE(local->send({pattern(262145, 1), true})) << "over what the peer takes";
  EXPECT_FALSE(local->send({textPattern(300000, 1), false}));
  ASSERT_TRUE(local->send({"fits", false}));
  ASSERT_TRUE(right->waitMessages(1));
  // "fits" is the first message to arrive, so nothing of the two refused ones was delivered ahead
  // of it.
  EXPECT_EQ(right->messages()[0].data, "fits");
  EXPECT_EQ(local->state(), DataChannelState::kOpen);
  EXPECT_EQ(remote->state(), DataChannelState::kOpen);
}

}  // namespace
}  // namespace rtc::test
