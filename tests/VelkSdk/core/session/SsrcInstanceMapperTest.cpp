/*
 * Drives SsrcInstanceMapper through the life of a stream switch. PrepareSwitch takes the wanted
 * instance ids and returns the open and close requests, leaving the mapping as it was. A stream's
 * pending request is then settled by ConfirmSwitch, which applies it, by RejectSwitch, which
 * restores the earlier state, or by AbandonSwitch, which leaves the outcome unknown. Later
 * PrepareSwitch calls depend on how the earlier ones were settled, so the order of calls in a test
 * matters.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/session/ssrc_instance_mapper.h"

namespace velksdk {
namespace {

using Item = SsrcInstanceMapper::SwitchRequestItem;

void TwoStreams(SsrcInstanceMapper &mapper) {
  mapper.UpdateMapping(1, "a");
  mapper.UpdateMapping(2, "b");
}

TEST(SsrcInstanceMapperTest, EmptyMapperHasNothingToSwitch) {
  SsrcInstanceMapper mapper;
  EXPECT_TRUE(mapper.PrepareSwitch({"a", "b"}).empty());
  EXPECT_EQ(mapper.GetMappingString(), "(empty)");
  EXPECT_EQ(mapper.GetMappingCount(), 0u);
  EXPECT_FALSE(mapper.GetInstanceIdBySsrc(1).has_value());
  EXPECT_FALSE(mapper.GetSsrcByInstanceId("a").has_value());
}

TEST(SsrcInstanceMapperTest, LookupsFollowTheMapping) {
  SsrcInstanceMapper mapper;
  TwoStreams(mapper);
  EXPECT_EQ(mapper.GetMappingString(), "1->a, 2->b");
  EXPECT_EQ(*mapper.GetInstanceIdBySsrc(2), "b");
  EXPECT_EQ(*mapper.GetSsrcByInstanceId("a"), 1u);
  // Overwrites the entry of stream 2, so both streams now carry "a": the id list names it once,
  // while the count still counts two streams.
  mapper.UpdateMapping(2, "a");
  EXPECT_EQ(mapper.GetAllInstanceIds(), std::vector<std::string>{"a"});
  EXPECT_EQ(mapper.GetMappingCount(), 2u);
}

TEST(SsrcInstanceMapperTest, SwitchOpensFreeStreamsAndClosesTheRest) {
  struct Case {
    std::vector<std::string> wanted;
    std::vector<Item> items;
  } cases[] = {
      {{"a", "b"}, {}},
      {{"b", "c"}, {{1, "c", "open"}}},
      {{"a"}, {{2, "b", "close"}}},
      {{}, {{1, "a", "close"}, {2, "b", "close"}}},
      {{"c", "d", "e"}, {{1, "c", "open"}, {2, "d", "open"}}},
      {{"c", "c"},
       {{1, "c", "open"}, {2, "c", "open"}}}, // repeats are not merged
  };
  // A stream whose instance is still wanted is kept. The others take the wanted ids not yet
  // streamed, in order, and any left over are closed. With {"b", "c"}, stream 2 keeps b and stream
  // 1 is asked to open c; with {"c", "d", "e"} both streams are used up and e gets no request.
  for (const auto &c : cases) {
    SsrcInstanceMapper mapper;
    TwoStreams(mapper);
    EXPECT_EQ(mapper.PrepareSwitch(c.wanted), c.items);
    EXPECT_EQ(mapper.GetMappingString(),
              "1->a, 2->b"); // nothing moves before the answer
  }
}

TEST(SsrcInstanceMapperTest, ConfirmAndRejectSettleThePendingSwitch) {
  SsrcInstanceMapper mapper;
  TwoStreams(mapper);
  mapper.PrepareSwitch({"b", "c"});
  EXPECT_TRUE(mapper.HasPendingSwitch(1));
  EXPECT_EQ(*mapper.GetPendingInstanceId(1), "c");
  EXPECT_TRUE(mapper.ConfirmSwitch(1));
  EXPECT_EQ(*mapper.GetInstanceIdBySsrc(1), "c");
  // The first answer used up the pending entry, so a second confirm or a late reject finds nothing
  // to settle.
  EXPECT_FALSE(mapper.ConfirmSwitch(1));
  EXPECT_FALSE(mapper.RejectSwitch(1).has_value());

  mapper.PrepareSwitch({"b"}); // closes 1 (c)
  EXPECT_TRUE(mapper.HasPendingSwitch(1));
  // A pending close has no target instance, so only HasPendingSwitch can reveal it.
  EXPECT_FALSE(mapper.GetPendingInstanceId(1).has_value());
  EXPECT_TRUE(mapper.ConfirmSwitch(1));
  EXPECT_FALSE(mapper.IsStreamingInstance("c"));
  EXPECT_TRUE(mapper.IsStreamingInstance("b"));
  // A closed stream keeps its last id: c is still listed although it no longer counts as
  // streaming.
  const auto ids = mapper.GetAllInstanceIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), "c"), ids.end());

  // A closed stream is closed again when the same set is wanted.
  EXPECT_EQ(mapper.PrepareSwitch({"b"}),
            (std::vector<Item>{{1, "c", "close"}}));
}

TEST(SsrcInstanceMapperTest, ClosedStreamsReopenAndRollBack) {
  SsrcInstanceMapper mapper;
  TwoStreams(mapper);
  mapper.PrepareSwitch({"a"});
  mapper.ConfirmSwitch(2); // 2 closed, still storing b
  // Stream 2 still stores b, but being closed it doesn't satisfy the wish for b, so an open is
  // requested.
  EXPECT_EQ(mapper.PrepareSwitch({"a", "b"}),
            (std::vector<Item>{{2, "b", "open"}}));
  EXPECT_EQ(*mapper.RejectSwitch(2), "b");
  // The refused open leaves the stream closed, as it was.
  EXPECT_TRUE(mapper.IsClosed(2));
  EXPECT_FALSE(mapper.IsStreamingInstance("b"));
  EXPECT_FALSE(mapper.HasPendingSwitch(2));
  EXPECT_EQ(mapper.PrepareSwitch({"a", "b"}),
            (std::vector<Item>{{2, "b", "open"}}));
}

TEST(SsrcInstanceMapperTest, AnAbandonedSwitchIsAskedForAgain) {
  struct Case {
    const char *what;
    std::vector<std::string> first;
    std::vector<std::string> again;
    std::vector<Item> items;
  } cases[] = {
      {"an open", {"a", "c"}, {"a", "b"}, {{2, "b", "open"}}},
      {"a close", {"a"}, {"a", "b"}, {{2, "b", "open"}}},
      {"an open, wanted away", {"a", "c"}, {"a"}, {{2, "b", "close"}}},
  };
  for (const auto &c : cases) {
    SsrcInstanceMapper mapper;
    TwoStreams(mapper);
    mapper.PrepareSwitch(c.first);
    // Abandoning returns the stored id and leaves the stream counted as open with b.
    EXPECT_EQ(*mapper.AbandonSwitch(2), "b") << c.what;
    EXPECT_FALSE(mapper.IsClosed(2)) << c.what;
    EXPECT_TRUE(mapper.IsStreamingInstance("b")) << c.what;
    // The mapping alone would call for no request in the first two cases, since it already says
    // 2->b. The open is sent anyway because the abandoned request may have taken effect.
    EXPECT_EQ(mapper.PrepareSwitch(c.again), c.items) << c.what;
    // Once answered, the stream is known again (a closed one is closed again,
    // as every closed one is).
    EXPECT_TRUE(mapper.ConfirmSwitch(2)) << c.what;
    // After a confirmed open the same set needs nothing, giving 0; after a confirmed close the
    // close is repeated, giving 1.
    EXPECT_EQ(mapper.PrepareSwitch(c.again).size(), mapper.IsClosed(2) ? 1u : 0u) << c.what;
  }
  // A refusal after an abandoned switch tells nothing of the one before.
  SsrcInstanceMapper mapper;
  TwoStreams(mapper);
  mapper.PrepareSwitch({"a", "c"});
  mapper.AbandonSwitch(2);
  mapper.PrepareSwitch({"a", "d"});
  mapper.RejectSwitch(2);
  // Rejecting d only shows that d was not opened; whether c was remains unknown, so b must be
  // requested again although 2 still maps to it.
  EXPECT_EQ(mapper.PrepareSwitch({"a", "b"}),
            (std::vector<Item>{{2, "b", "open"}}));
}

TEST(SsrcInstanceMapperTest, SecondPrepareOverwritesWithTheStoredPrevious) {
  SsrcInstanceMapper mapper;
  TwoStreams(mapper);
  mapper.PrepareSwitch({"b", "c"});
  // Stream 1 has not answered for c yet. The new request replaces the target with d, but the
  // rollback value comes from the mapping, so a reject returns a and not c.
  mapper.PrepareSwitch({"b", "d"});
  EXPECT_EQ(*mapper.GetPendingInstanceId(1), "d");
  EXPECT_EQ(*mapper.RejectSwitch(1), "a");
  mapper.Clear();
  EXPECT_EQ(mapper.GetMappingCount(), 0u);
  EXPECT_FALSE(mapper.HasPendingSwitch(1));
}

} // namespace
} // namespace velksdk
