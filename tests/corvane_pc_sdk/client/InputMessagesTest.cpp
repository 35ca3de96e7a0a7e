/*
 * Compares the texts sent for keys, touches and events byte for byte, so a changed key order,
 * number format or line ending fails here. Touch texts contain random values, which the tests
 * replace with a fixed list of draws to make the output repeatable. The builders for single
 * messages come first, then the number formatter, then the two objects with memory: one keeps the
 * pointers that are down, the other holds back a press until it is clear whether it is a tap. For
 * those two the order of the calls decides the result.
 */
#include "client/InputMessages.h"
#include "client/MultiPointerState.h"
#include "client/TouchCoalescer.h"
#include "client/TouchPrecisionWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// Hands out the given values in order, as utils::random would.
input::Draw drawsOf(std::vector<float> values) {
  // The position and the list sit behind shared pointers, so copies of the returned function go on
  // drawing from the same place. After the last value it starts again at the first. The list must
  // not be empty, as the index is taken modulo its size.
  auto next = std::make_shared<size_t>(0);
  auto all = std::make_shared<std::vector<float>>(std::move(values));
  return [next, all] { return (*all)[(*next)++ % all->size()]; };
}

// Drawn once from Python's random.Random(7), narrowed to float.
const std::vector<float> kSeeded = {0.32383275f, 0.150849178f, 0.650934458f, 0.072436288f,
                                    0.535881996f, 0.36568892f,  0.0579989254f, 0.507435739f};

TEST(InputMessages, CompactMessagesByteExact) {
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  };
  // Each message is compact JSON with sorted keys and a closing line feed. An eventSdk message
  // carries a second JSON text as a string, and that text has its own line feed, seen as an
  // escaped \n inside content. Characters beyond ASCII become UTF-16 units, so the emoji U+1F600
  // is written as d83d and de00. Sensor floats are widened to double before printing, which turns
  // 18.140408f into 18.140407562255859; a whole value keeps its ".0". The file name is what
  // follows the last slash, hence empty for "//".
  const Case cases[] = {
      {"keystroke_pc", input::keystrokePc(1, 29), "{\"action\":1,\"keyCode\":29,\"touchType\":\"keystroke_pc\"}\n"},
      {"keystroke", input::keystroke(24), "{\"keyCode\":24,\"touchType\":\"keystroke\"}\n"},
      {"inputBox", input::inputBox("hi \"you\"\n"),
       "{\"action\":1,\"keyCode\":1,\"text\":\"hi \\\"you\\\"\\n\",\"touchType\":\"inputBox\"}\n"},
      {"inputBox non-ASCII as UTF-16 units", input::inputBox("云😀\x01"),
       "{\"action\":1,\"keyCode\":1,\"text\":\"\\u4e91\\ud83d\\ude00\\u0001\",\"touchType\":\"inputBox\"}\n"},
      {"definitionUpdata", input::eventSdk(input::videoLevel(15, 1, 3)),
       "{\"content\":\"{\\\"bitrateId\\\":3,\\\"definitionId\\\":15,\\\"framerateId\\\":1,\\\"type\\\":"
       "\\\"definitionUpdata\\\"}\\n\",\"touchType\":\"eventSdk\"}\n"},
      {"localScreenshot", input::eventSdk(input::localScreenshot()),
       "{\"content\":\"{\\\"type\\\":\\\"localScreenshot\\\"}\\n\",\"touchType\":\"eventSdk\"}\n"},
      {"openAudio", input::eventSdk(input::openAudio(true)),
       "{\"content\":\"{\\\"isOpen\\\":true,\\\"type\\\":\\\"openAudio\\\"}\\n\",\"touchType\":\"eventSdk\"}\n"},
      {"openPublicVideo", input::eventSdk(input::openPublicVideo(false)),
       "{\"content\":\"{\\\"isOpen\\\":false,\\\"type\\\":\\\"openPublicVideo\\\"}\\n\",\"touchType\":\"eventSdk\"}\n"},
      {"openAudioInjection", input::eventSdk(input::openAudioInjection(true)),
       "{\"content\":\"{\\\"isOpen\\\":true,\\\"type\\\":\\\"openAudioInjection\\\"}\\n\",\"touchType\":"
       "\"eventSdk\"}\n"},
      {"sdkSensor", input::eventSdk(input::sensor(18.140408f, -13.018726f, 14.384073f, "gyroscope")),
       "{\"content\":\"{\\\"sensorType\\\":\\\"gyroscope\\\",\\\"type\\\":\\\"sdkSensor\\\",\\\"x\\\":18.140407562255859,"
       "\\\"y\\\":-13.018726348876953,\\\"z\\\":14.384073257446289}\\n\",\"touchType\":\"eventSdk\"}\n"},
      {"sdkSensor whole value", input::eventSdk(input::sensor(2.0f, 0.0f, -1.0f, "gravity")),
       "{\"content\":\"{\\\"sensorType\\\":\\\"gravity\\\",\\\"type\\\":\\\"sdkSensor\\\",\\\"x\\\":2.0,"
       "\\\"y\\\":0.0,\\\"z\\\":-1.0}\\n\",\"touchType\":\"eventSdk\"}\n"},
      {"inputAdb", input::eventSdk(input::inputAdb("pm list packages")),
       "{\"content\":\"{\\\"content\\\":\\\"pm list packages\\\",\\\"type\\\":\\\"inputAdb\\\"}\\n\",\"touchType\":"
       "\"eventSdk\"}\n"},
      {"startVideoInjection", input::eventSdk(input::startVideoInjection("/sdcard/Movies/clip.mp4", true)),
       "{\"content\":\"{\\\"fileName\\\":\\\"clip.mp4\\\",\\\"fileUrl\\\":\\\"/sdcard/Movies/clip.mp4\\\",\\\"isLoop\\\":"
       "true,\\\"type\\\":\\\"startVideoInjection\\\"}\\n\",\"touchType\":\"eventSdk\"}\n"},
      {"startVideoInjection of only slashes", input::eventSdk(input::startVideoInjection("//", false)),
       "{\"content\":\"{\\\"fileName\\\":\\\"\\\",\\\"fileUrl\\\":\\\"//\\\",\\\"isLoop\\\":false,\\\"type\\\":"
       "\\\"startVideoInjection\\\"}\\n\",\"touchType\":\"eventSdk\"}\n"},
      {"stopVideoInjection", input::eventSdk(input::stopVideoInjection()),
       "{\"content\":\"{\\\"type\\\":\\\"stopVideoInjection\\\"}\\n\",\"touchType\":\"eventSdk\"}\n"},
      {"injectionVideoStats", input::eventSdk(input::injectionVideoStats()),
       "{\"content\":\"{\\\"type\\\":\\\"injectionVideoStats\\\"}\\n\",\"touchType\":\"eventSdk\"}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(InputMessages, GesturesByteExact) {
  const PhoneSession::VideoPoint center{540, 960, 1080, 1920};
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  };
  // Draws 3 to 5 set pressure, size and orientation. With 0.3, 0.4 and 0.5 the expected values are
  // 0.5 + 0.3 * 0.3 = 0.59, 0.05 + 0.03 * 0.4 = 0.062 and 0.01 * 0.5 = 0.005. A swipe has no tool
  // sizes, so its first two draws already go to pressure and size: 0.9 gives 0.77 and 0.99 gives
  // 0.0797. These texts have no closing line feed, and the batch puts touchType first and inserts
  // the event texts as they are.
  const Case cases[] = {
      {"gesture", input::gesture(0, center, 123456, drawsOf({0.1f, 0.2f, 0.3f, 0.4f, 0.5f})),
       "{\"action\":0,\"coords\":[{\"orientation\":0.005000,\"pressure\":0.590000,\"size\":0.062000,\"toolMajor\":93,"
       "\"toolMinor\":72,\"touchMajor\":93,\"touchMinor\":72,\"x\":540.000000,\"y\":960.000000}],\"heightPixels\":1920,"
       "\"isOpenScreenFollowRotation\":false,\"pointCount\":1,\"properties\":[{\"id\":0,\"toolType\":1}],\"t\":123456,"
       "\"touchType\":\"gesture\",\"widthPixels\":1080}"},
      {"gesture seeded", input::gesture(2, {613, 1187, 1080, 1920}, 987654321, drawsOf(kSeeded)),
       "{\"action\":2,\"coords\":[{\"orientation\":0.005359,\"pressure\":0.695280,\"size\":0.052173,\"toolMajor\":122,"
       "\"toolMinor\":103,\"touchMajor\":122,\"touchMinor\":103,\"x\":613.000000,\"y\":1187.000000}],\"heightPixels\":"
       "1920,\"isOpenScreenFollowRotation\":false,\"pointCount\":1,\"properties\":[{\"id\":0,\"toolType\":1}],\"t\":"
       "987654321,\"touchType\":\"gesture\",\"widthPixels\":1080}"},
      {"swipe", input::swipe(0, center, -1, drawsOf({0.9f, 0.99f})),
       "{\"action\":0,\"coords\":[{\"pressure\":0.770000,\"size\":0.079700,\"x\":540.000000,\"y\":960.000000}],"
       "\"heightPixels\":1920,\"isOpenScreenFollowRotation\":false,\"pointCount\":1,\"properties\":[{\"id\":0,"
       "\"toolType\":1}],\"swipe\":-1,\"touchType\":\"gestureSwipe\",\"widthPixels\":1080}"},
      {"swipe seeded", input::swipe(0, {17, 33, 720, 1280}, 1, drawsOf(kSeeded)),
       "{\"action\":0,\"coords\":[{\"pressure\":0.597150,\"size\":0.054525,\"x\":17.000000,\"y\":33.000000}],"
       "\"heightPixels\":1280,\"isOpenScreenFollowRotation\":false,\"pointCount\":1,\"properties\":[{\"id\":0,"
       "\"toolType\":1}],\"swipe\":1,\"touchType\":\"gestureSwipe\",\"widthPixels\":720}"},
      {"batch", input::gestureBatch({"{\"a\":1}", "{\"b\":2}"}),
       "{\"touchType\":\"gestureBatch\",\"events\":[{\"a\":1},{\"b\":2}]}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, c.expected) << c.name;
    EXPECT_EQ(c.text.find("\\u"), std::string::npos) << c.name;
  }
}

TEST(TouchPrecisionWriter, RoundsCoordinatesAndKeepsTheRest) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Fractions are written with six decimals at any depth. Integers stay integers, except a
  // coordinate inside coords, where 540 becomes 540.000000. Half a millionth rounds away from zero
  // in both directions. The largest unsigned 64-bit number must come through digit for digit,
  // which a detour through double would spoil. Keys are sorted by byte, so "B" comes before "a".
  // An escaped é turns into its UTF-8 bytes, while control characters stay escaped. Text that is
  // not JSON comes back unchanged, line feed included.
  const Case cases[] = {
      {"{\"coords\":[{\"x\":540,\"pressure\":0.6543219}]}", "{\"coords\":[{\"pressure\":0.654322,\"x\":540.000000}]}"},
      {"{\"coords\":[{\"y\":-0.0000005,\"size\":0.0000005,\"orientation\":true}]}",
       "{\"coords\":[{\"orientation\":true,\"size\":0.000001,\"y\":-0.000001}]}"},
      {"{\"a\":0.5,\"n\":null,\"u\":18446744073709551615,\"i\":-7}",
       "{\"a\":0.500000,\"i\":-7,\"n\":null,\"u\":18446744073709551615}"},
      {"{\"s\":\"\\b\\t\\n\\f\\r\\\"\\\\\\u0001\\u00e9\"}", "{\"s\":\"\\b\\t\\n\\f\\r\\\"\\\\\\u0001\xc3\xa9\"}"},
      {"{\"coords\":\"not a list\",\"x\":1.25}", "{\"coords\":\"not a list\",\"x\":1.250000}"},
      {"{\"ab\":1,\"a\":2,\"B\":3}", "{\"B\":3,\"a\":2,\"ab\":1}"},
      {"[1,[2.5],{}]", "[1,[2.500000],{}]"},
      {"not json\n", "not json\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatJsonFloatFields(c.input), c.expected) << c.input;
}

TEST(MultiPointerState, TwoPointersDownUpAndMove) {
  MultiPointerState state;
  const PhoneSession::VideoPoint frame{0, 0, 1080, 1920};
  auto at = [&](int x, int y) { return PhoneSession::VideoPoint{x, y, frame.frameWidth, frame.frameHeight}; };
  const std::vector<float> draws = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  // Every call gets a new draw function, so each message starts again at the first value and the
  // texts of separate calls can be compared.
  const std::string first = state.apply("a", 0, at(100, 200), drawsOf(draws));
  EXPECT_EQ(first,
            "{\"action\":0,\"coords\":[{\"mPackedAxisBits\":0,\"orientation\":0.005000,\"pressure\":0.590000,\"size\":"
            "0.062000,\"toolMajor\":93,\"toolMinor\":72,\"touchMajor\":93,\"touchMinor\":72,\"x\":100.000000,\"y\":"
            "200.000000}],\"heightPixels\":1920,\"isOpenScreenFollowRotation\":false,\"pointCount\":1,\"properties\":"
            "[{\"id\":0,\"toolType\":1}],\"touchType\":\"gesture\",\"widthPixels\":1080}");
  // The tool sizes are drawn once per message and shared by the pointers; then each pointer takes
  // three draws. The second one uses 0.6, 0.7 and 0.8, which gives pressure 0.68, size 0.071 and
  // orientation 0.008.
  const char* both =
      "\"coords\":[{\"mPackedAxisBits\":0,\"orientation\":0.005000,\"pressure\":0.590000,\"size\":0.062000,"
      "\"toolMajor\":93,\"toolMinor\":72,\"touchMajor\":93,\"touchMinor\":72,\"x\":100.000000,\"y\":200.000000},"
      "{\"mPackedAxisBits\":0,\"orientation\":0.008000,\"pressure\":0.680000,\"size\":0.071000,\"toolMajor\":93,"
      "\"toolMinor\":72,\"touchMajor\":93,\"touchMinor\":72,\"x\":333.000000,\"y\":777.000000}],\"heightPixels\":1920,"
      "\"isOpenScreenFollowRotation\":false,\"pointCount\":2,\"properties\":[{\"id\":0,\"toolType\":1},{\"id\":1,"
      "\"toolType\":1}],\"touchType\":\"gesture\",\"widthPixels\":1080}";
  // With two pointers down the action also carries an index above its low eight bits: 261 is 1 *
  // 256 + 5 for the press, and 262 in the release below is 1 * 256 + 6.
  EXPECT_EQ(state.apply("b", 0, at(333, 777), drawsOf(draws)), std::string("{\"action\":261,") + both);
  // Releasing the first pointer still carries index n - 1 and both pointers.
  EXPECT_EQ(state.apply("a", 1, at(100, 200), drawsOf(draws)), std::string("{\"action\":262,") + both);
  // The released pointer leaves the list only after its message is built, which is why that
  // message still counted two.
  EXPECT_EQ(state.activePointers(), std::vector<std::string>{"b"});
  // The remaining pointer is now sent with id 0, though it had id 1 before. The id is the place in
  // the list of active pointers, not something a pointer keeps.
  EXPECT_EQ(state.apply("b", 2, at(340, 780), drawsOf(draws)),
            "{\"action\":2,\"coords\":[{\"mPackedAxisBits\":0,\"orientation\":0.005000,\"pressure\":0.590000,\"size\":"
            "0.062000,\"toolMajor\":93,\"toolMinor\":72,\"touchMajor\":93,\"touchMinor\":72,\"x\":340.000000,\"y\":"
            "780.000000}],\"heightPixels\":1920,\"isOpenScreenFollowRotation\":false,\"pointCount\":1,\"properties\":"
            "[{\"id\":0,\"toolType\":1}],\"touchType\":\"gesture\",\"widthPixels\":1080}");
  // The release of the last pointer goes out as the plain action 1, without an index.
  EXPECT_NE(state.apply("b", 1, at(340, 780), drawsOf(draws)).find("\"action\":1,"), std::string::npos);
  EXPECT_TRUE(state.activePointers().empty());
  // Nothing down: a move or release sends nothing.
  EXPECT_EQ(state.apply("c", 2, at(1, 1), drawsOf(draws)), "");
  EXPECT_EQ(state.apply("c", 1, at(1, 1), drawsOf(draws)), "");
}

TEST(MultiPointerState, SeededDrawsAndOtherActions) {
  MultiPointerState state;
  auto at = [](int x, int y) { return PhoneSession::VideoPoint{x, y, 1080, 1920}; };
  state.apply("p", 0, at(613, 1187), drawsOf(kSeeded));
  EXPECT_EQ(state.apply("q", 0, at(71, 1901), drawsOf(kSeeded)),
            "{\"action\":261,\"coords\":[{\"mPackedAxisBits\":0,\"orientation\":0.005359,\"pressure\":0.695280,"
            "\"size\":0.052173,\"toolMajor\":122,\"toolMinor\":103,\"touchMajor\":122,\"touchMinor\":103,\"x\":"
            "613.000000,\"y\":1187.000000},{\"mPackedAxisBits\":0,\"orientation\":0.005074,\"pressure\":0.609707,"
            "\"size\":0.051740,\"toolMajor\":122,\"toolMinor\":103,\"touchMajor\":122,\"touchMinor\":103,\"x\":"
            "71.000000,\"y\":1901.000000}],\"heightPixels\":1920,\"isOpenScreenFollowRotation\":false,\"pointCount\":2,"
            "\"properties\":[{\"id\":0,\"toolType\":1},{\"id\":1,\"toolType\":1}],\"touchType\":\"gesture\","
            "\"widthPixels\":1080}");
  // Any other action with two pointers goes out as a move and changes nothing.
  EXPECT_NE(state.apply("p", 3, at(0, 0), drawsOf(kSeeded)).find("{\"action\":2,"), std::string::npos);
  // Positions follow a new frame size as fractions.
  const std::string resized = state.apply("q", 2, {35, 950, 540, 960}, drawsOf(kSeeded));
  EXPECT_NE(resized.find("\"x\":306.500000"), std::string::npos) << resized;
  EXPECT_NE(resized.find("\"widthPixels\":540"), std::string::npos);
}

TEST(TouchCoalescer, HoldsAPressAndNearMoves) {
  struct Event {
    int action;
    float x, y;
  };
  struct Case {
    const char* name;
    bool batches;
    std::vector<Event> events;
    std::vector<std::vector<std::string>> sent;  // what each event sends
  };
  // A press is held, and the limit of 12 px is inclusive: a move of exactly 12 keeps the hold,
  // 12.5 ends it. The distance is a straight line, so 8.5 in both directions counts as about 12.02
  // and is too far. Once the hold has ended, later events leave at once. A single held event goes
  // out bare even when batches are allowed, as the case with the second press shows.
  const Case cases[] = {
      {"tap within 12 px leaves as one batch", true, {{0, 0, 0}, {2, 12, 0}, {1, 12, 0}},
       {{}, {}, {"{\"touchType\":\"gestureBatch\",\"events\":[e0,e1,e2]}"}}},
      {"tap without batches leaves in a row", false, {{0, 0, 0}, {2, 0, 12}, {1, 0, 12}},
       {{}, {}, {"e0", "e1", "e2"}}},
      {"move 12.5 px releases the hold, the release goes alone", true, {{0, 0, 0}, {2, 12.5f, 0}, {1, 12.5f, 0}},
       {{}, {"{\"touchType\":\"gestureBatch\",\"events\":[e0,e1]}"}, {"e2"}}},
      {"diagonal just beyond 12 px", true, {{0, 10, 10}, {2, 18.5f, 18.5f}}, {{}, {"{\"touchType\":\"gestureBatch\",\"events\":[e0,e1]}"}}},
      {"second press flushes the first", true, {{0, 0, 0}, {0, 100, 100}}, {{}, {"e0"}}},
      {"move and release without a press leave at once", true, {{2, 5, 5}, {1, 5, 5}}, {{"e0"}, {"e1"}}},
  };
  for (const auto& c : cases) {
    // The hold is state that outlasts a call, so each case needs its own object.
    TouchCoalescer coalescer;
    for (size_t i = 0; i < c.events.size(); ++i) {
      // The texts are only labels. The coalescer passes them on without parsing, and the labels
      // show which events left and in what order.
      const auto step =
          coalescer.touch(c.events[i].action, c.events[i].x, c.events[i].y, "e" + std::to_string(i), c.batches);
      EXPECT_EQ(step.send, c.sent[i]) << c.name << " event " << i;
      // Each press asks for a timer, including a second one that flushes the first, because it
      // begins a hold of its own. Moves and releases never do.
      EXPECT_EQ(step.armTimer, c.events[i].action == 0) << c.name << " event " << i;
    }
  }
}

TEST(TouchCoalescer, TimerFlushesOnlyItsOwnHold) {
  TouchCoalescer coalescer;
  const auto first = coalescer.touch(0, 0, 0, "p1", true);
  ASSERT_TRUE(first.armTimer);
  // The sequence number from the press is handed back when its timer fires. It matches while that
  // hold is still running, and the held text is then released once.
  EXPECT_EQ(coalescer.timerFired(first.sequence, true), std::vector<std::string>{"p1"});
  EXPECT_TRUE(coalescer.timerFired(first.sequence, true).empty());  // nothing held any more

  const auto second = coalescer.touch(0, 0, 0, "p2", true);
  const auto third = coalescer.touch(0, 1, 1, "p3", true);
  EXPECT_EQ(third.send, std::vector<std::string>{"p2"});
  // The second press has already sent p2 and begun a new hold. The timer of the older press may
  // still fire afterwards; its outdated number must not cut the newer hold short, so p3 stays
  // until its own timer.
  EXPECT_TRUE(coalescer.timerFired(second.sequence, true).empty());  // a newer hold runs
  EXPECT_EQ(coalescer.timerFired(third.sequence, true), std::vector<std::string>{"p3"});
}

}  // namespace
