// The sampled diagnostic lines of a leg's inbound broadcasts and track states.
#include "client/vorn/VornInboundDiagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace corvane {
namespace {

// The first switch turns on broadcast lines, the second track-state lines. With both on, an empty
// result can only come from the sampling.
const VornInboundDiagnostics::Switches kBoth{true, true};

// Which of count frames of pad write a broadcast line, by their place.
std::vector<int> writtenOf(VornInboundDiagnostics& diagnostics, const std::string& pad, int count) {
  // Collects the zero-based places of the frames that gave a line. An empty string from
  // broadcastLine means nothing was written, but the call still counts as a frame.
  std::vector<int> written;
  for (int i = 0; i < count; ++i) {
    if (!diagnostics.broadcastLine(pad, R"({"kind":"broadcast","payload":"x"})", "m", 0).empty())
      written.push_back(i);
  }
  return written;
}

// A line needs two things: a pad code that is empty or whose hash divides by 24, and a count that
// divides by 8. Twenty frames cover places 0 to 19, so a sampled pad writes at 0, 8 and 16.
TEST(VornInboundDiagnosticsTest, EveryEighthBroadcastOfOnePadCodeInTwentyFourIsWritten) {
  struct Case {
    const char* pad;
    std::vector<int> written;
  };
  const Case cases[] = {
      {"", {0, 8, 16}},                          // no pad code: always sampled
      {"EMU0007", {0, 8, 16}},                   // hash 351715768890240, a multiple of 24
      {"PAD-0049-LONG-CODE-WRAPS", {0, 8, 16}},  // the hash wraps past 64 bits to a multiple of 24
      {"EMU0004", {}},                           // hash % 24 == 21
      {"EMU0008", {}},                           // hash % 24 == 1
  };
  for (const Case& c : cases) {
    // The count lives in the object, so each pad gets a new one. With a shared object the second
    // pad would start at place 20 and its first line would come at its frame 4.
    VornInboundDiagnostics diagnostics(kBoth);
    EXPECT_EQ(writtenOf(diagnostics, c.pad, 20), c.written) << "pad code \"" << c.pad << "\"";
  }
}

TEST(VornInboundDiagnosticsTest, EveryLegsBroadcastsAdvanceTheOneCount) {
  VornInboundDiagnostics diagnostics(kBoth);
  // Seven frames of a leg that is not sampled, then the sampled leg's: its
  // first frame is the eighth and its eighth the sixteenth.
  EXPECT_EQ(writtenOf(diagnostics, "EMU0004", 7), std::vector<int>{});
  // The seven frames took places 0 to 6 although none was written, so frame i here has place 7 +
  // i. Places 8 and 16 are therefore frames 1 and 9, and ten frames are just enough to reach the
  // second.
  EXPECT_EQ(writtenOf(diagnostics, "EMU0007", 10), (std::vector<int>{1, 9}));
}

// The age is the time passed in minus the frame's ts, here 1500 - 1000 = 500. It is -1 when ts is
// missing, not a number or negative, though a negative ts is still printed as it came. A mid that
// is not a string prints empty, from is the argument and not the frame's own field, and len is the
// length of the raw text.
TEST(VornInboundDiagnosticsTest, BroadcastLineCarriesTheFramesMarksAndAge) {
  struct Case {
    const char* raw;
    const char* line;
  };
  const Case cases[] = {
      {R"({"kind":"broadcast","from":"m1","mid":"a7","ts":1000,"payload":"x"})",
       "VORN BCAST RX pad=EMU0007 mid=a7 ts=1000 age=500 from=m1 len=67"},
      {R"({"kind":"user","payload":"x"})", "VORN BCAST RX pad=EMU0007 mid= ts=0 age=-1 from=m1 len=29"},
      {R"({"kind":"user","mid":5,"ts":"1000","payload":"x"})",
       "VORN BCAST RX pad=EMU0007 mid= ts=0 age=-1 from=m1 len=49"},
      {R"({"kind":"user","ts":-3,"payload":"x"})", "VORN BCAST RX pad=EMU0007 mid= ts=-3 age=-1 from=m1 len=37"},
  };
  for (const Case& c : cases) {
    // Only the first of every eight frames gives a line, so each case needs a new object to have
    // its frame at place 0. EMU0007 is used because its hash passes the sampling.
    VornInboundDiagnostics diagnostics(kBoth);
    EXPECT_EQ(diagnostics.broadcastLine("EMU0007", c.raw, "m1", 1500), c.line) << c.raw;
  }
}

TEST(VornInboundDiagnosticsTest, EveryTrackStateFrameGetsItsVerdictLine) {
  struct Case {
    const char* raw;
    const char* line;
  };
  // Fields that are missing or of the wrong type fall back to 0, an empty string or false and are
  // not converted: the string "2" gives subs=0 and "yes" gives active=false. The direction is not
  // part of the line.
  const Case cases[] = {
      {R"({"kind":"trackState","dir":"recv","track":"big","active":true,"subscribers":2,"session_id":"s9"})",
       "VORN TRACKSTATE VERDICT pad=EMU0004 subs=2 track=big active=true session=s9"},
      {R"({"kind":"trackState","dir":"send","track":"weak","active":false})",
       "VORN TRACKSTATE VERDICT pad=EMU0004 subs=0 track=weak active=false session="},
      {R"({"kind":"trackState"})", "VORN TRACKSTATE VERDICT pad=EMU0004 subs=0 track= active=false session="},
      {R"({"kind":"trackState","subscribers":"2","track":1,"active":"yes"})",
       "VORN TRACKSTATE VERDICT pad=EMU0004 subs=0 track= active=false session="},
  };
  // One object and an unsampled pad code serve all the cases on purpose: neither the count nor the
  // pad's hash may hold back a track-state line.
  VornInboundDiagnostics diagnostics(kBoth);
  for (const Case& c : cases) EXPECT_EQ(diagnostics.trackStateLine("EMU0004", c.raw), c.line) << c.raw;
}

TEST(VornInboundDiagnosticsTest, SwitchedOffNothingIsWritten) {
  const std::string track = R"({"kind":"trackState","dir":"recv","track":"big","active":true})";
  VornInboundDiagnostics off({false, false});
  // The empty pad code is always sampled, so only the switch can explain that none of the twenty
  // frames is written.
  EXPECT_EQ(writtenOf(off, "", 20), std::vector<int>{});
  EXPECT_EQ(off.trackStateLine("EMU0007", track), "");

  VornInboundDiagnostics broadcastOnly({true, false});
  EXPECT_EQ(broadcastOnly.trackStateLine("EMU0007", track), "");
  VornInboundDiagnostics trackOnly({false, true});
  EXPECT_EQ(writtenOf(trackOnly, "", 20), std::vector<int>{});
  EXPECT_NE(trackOnly.trackStateLine("EMU0007", track), "");
}

// The switches are read once per process: each case reads them in a fresh one.
TEST(VornInboundDiagnosticsTest, OnlyExactlyOneSwitchesALineOn) {
  // In this style the child process runs the test binary anew, so it has not read the switches
  // yet. A plain fork would inherit whatever the parent had already read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* broadcast;
    const char* trackState;
    int switches;  // 1 broadcast, 2 track state
  };
  // The value must equal "1" exactly: a trailing space, a leading zero, "11" and "true" all leave
  // the line off.
  const Case cases[] = {
      {"1", "1", 3}, {"1", nullptr, 1}, {nullptr, "1", 2}, {"true", "0", 0}, {"1 ", "01", 0}, {"", "11", 0},
  };
  for (const Case& c : cases) {
    // The child's exit code carries both switches, 1 for broadcast plus 2 for track state, so 3
    // means both are on. The variables are set in the child only, and unset there when a case has
    // none, because the child inherits the parent's environment.
    EXPECT_EXIT(
        {
          if (c.broadcast) ::setenv("VORN_BCAST_DIAG", c.broadcast, 1);
          else ::unsetenv("VORN_BCAST_DIAG");
          if (c.trackState) ::setenv("VORN_TRACKSTATE_DIAG", c.trackState, 1);
          else ::unsetenv("VORN_TRACKSTATE_DIAG");
          const auto& on = VornInboundDiagnostics::fromEnvironment();
          std::exit((on.broadcast ? 1 : 0) + (on.trackState ? 2 : 0));
        },
        ::testing::ExitedWithCode(c.switches), "")
        << "VORN_BCAST_DIAG=" << (c.broadcast ? c.broadcast : "(unset)")
        << " VORN_TRACKSTATE_DIAG=" << (c.trackState ? c.trackState : "(unset)");
  }
}

}  // namespace
}  // namespace corvane
