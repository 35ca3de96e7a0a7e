/*
 * Pins down the text layer of the signalling protocol with literal JSON, in both directions. The
 * reading functions report a wrong shape by returning false and give their result through an out
 * parameter, while the payload builders return finished text that is compared byte for byte. Most
 * frames nest JSON as a string inside JSON, so the escapes and line feeds of each level matter.
 * Tests reuse one out variable from call to call, so the order of checks within a test counts.
 */
#include "client/p2p/SignallingMessages.h"

#include <gtest/gtest.h>

namespace corvane::p2p {
namespace {

TEST(SignallingMessagesTest, ServerFramesAndTheirData) {
  ServerFrame frame;
  // The \n sits in a raw string, so it is a JSON escape: the parser turns it into the real line
  // feed that the check on data expects.
  ASSERT_TRUE(parseServerFrame(R"({"event":"ownJoinRoom","data":"{\"users\":[]}\n"})", frame));
  EXPECT_EQ(frame.event, "ownJoinRoom");
  EXPECT_EQ(frame.data, "{\"users\":[]}\n");
  // One case for each refusal: empty text, no JSON, an array instead of an object, a numeric
  // event, data given as an object instead of text, and no event at all.
  for (const char* bad : {"", "not json", "[1,2]", R"({"event":1.5})", R"({"event":"x","data":{"a":1}})",
                          R"({"data":"x"})"}) {
    EXPECT_FALSE(parseServerFrame(bad, frame)) << bad;
  }
}

TEST(SignallingMessagesTest, TheLastJoinedUserWins) {
  // A marker value: an empty user list must leave the caller's string as it was, not clear it.
  std::string user = "before";
  EXPECT_FALSE(lastJoinedUser(R"({"users":[]})", user));
  EXPECT_EQ(user, "before");
  ASSERT_TRUE(lastJoinedUser(R"({"users":[{"userId":"phone_A"},{"userId":"pc_2"}]})", user));
  EXPECT_EQ(user, "pc_2");
  // Only the final entry counts. It has no userId, so the read fails instead of falling back to
  // "a".
  EXPECT_FALSE(lastJoinedUser(R"({"users":[{"userId":"a"},{"name":"b"}]})", user));
  EXPECT_FALSE(lastJoinedUser(R"({"users":"x"})", user));
  ASSERT_TRUE(otherJoinedUser(R"({"user":{"userId":"phone_B"}})", user));
  EXPECT_EQ(user, "phone_B");
  EXPECT_FALSE(otherJoinedUser(R"({"user":"phone_B"})", user));
}

TEST(SignallingMessagesTest, RemoteCandidatesCarryTheStreamIdUnderIdAndTheIndexUnderLabel) {
  rtc::IceCandidate candidate;
  ASSERT_TRUE(readRemoteCandidate(R"({"candidate":"candidate:1 1 UDP 1 127.0.0.1 5000 typ host","id":"video0","label":0})",
                                  candidate));
  EXPECT_EQ(candidate.mid, "video0");
  EXPECT_EQ(candidate.mlineIndex, 0);
  EXPECT_EQ(candidate.candidate, "candidate:1 1 UDP 1 127.0.0.1 5000 typ host");
  // A numeric id is accepted and turned into text, 3 into "3", whereas the label has to be a JSON
  // integer.
  ASSERT_TRUE(readRemoteCandidate(R"({"candidate":"c","id":3,"label":2})", candidate));
  EXPECT_EQ(candidate.mid, "3");
  EXPECT_EQ(candidate.mlineIndex, 2);
  // A label that is not an integer drops the frame.
  EXPECT_FALSE(readRemoteCandidate(R"({"candidate":"c","id":"0","label":"0"})", candidate));
  EXPECT_FALSE(readRemoteCandidate(R"({"candidate":"c","id":"0","label":0.5})", candidate));
  EXPECT_FALSE(readRemoteCandidate(R"({"id":"0","label":0})", candidate));
}

TEST(SignallingMessagesTest, OutgoingTextsAreCompactWithTheirLineFeeds) {
  // The value is JSON text within JSON text, so a carriage return is escaped twice, and each level
  // ends with a line feed of its own.
  EXPECT_EQ(descriptionPayload("answer", "v=0\r\n", false),
            "{\"key\":\"answer\",\"value\":\"{\\\"sdp\\\":\\\"v=0\\\\r\\\\n\\\"}\\n\"}\n");
  EXPECT_EQ(descriptionPayload("offer", "v=0", true), "{\"key\":\"re_offer\",\"value\":\"{\\\"sdp\\\":\\\"v=0\\\"}\\n\"}\n");
  EXPECT_EQ(descriptionPayload("answer", "v=0", true),
            "{\"key\":\"re_answer\",\"value\":\"{\\\"sdp\\\":\\\"v=0\\\"}\\n\"}\n");
  // Outgoing: the index under `id`, the stream id under `label`.
  EXPECT_EQ(candidatePayload({"audio1", 1, "candidate:x"}),
            "{\"key\":\"ice_candidate\",\"value\":\"{\\\"candidate\\\":\\\"candidate:x\\\",\\\"id\\\":1,"
            "\\\"label\\\":\\\"audio1\\\"}\\n\"}\n");
  EXPECT_EQ(outgoingFrame("P\n", "pc_1"), "{\"data\":\"P\\n\",\"event\":\"specifiedMsg\",\"targetUserIds\":[\"pc_1\"]}\n");
  // An empty target still gives a list of one empty string, not an empty list.
  EXPECT_EQ(outgoingFrame("P", ""), "{\"data\":\"P\",\"event\":\"specifiedMsg\",\"targetUserIds\":[\"\"]}\n");
}

TEST(SignallingMessagesTest, SpecifiedMessagesAndDescriptions) {
  SpecifiedMessage message;
  ASSERT_TRUE(parseSpecifiedMessage(R"({"key":"offer","value":"{\"sdp\":\"v=0\",\"type\":\"offer\"}"})", message));
  EXPECT_EQ(message.key, "offer");
  std::string sdp;
  ASSERT_TRUE(readDescription(message.value, sdp));
  EXPECT_EQ(sdp, "v=0");
  EXPECT_FALSE(readDescription(R"({"type":"offer"})", sdp));
  EXPECT_FALSE(readDescription("{", sdp));
  // The value must arrive as text. The same description given as a nested object is refused.
  EXPECT_FALSE(parseSpecifiedMessage(R"({"key":"offer","value":{"sdp":"v=0"}})", message));
}

}  // namespace
}  // namespace corvane::p2p
