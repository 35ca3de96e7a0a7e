/*
 * Compares the JSON text MessageBuilder produces with literal strings, so a change in key order,
 * number format or escaping fails a test. The cases live in one table built on the first call of
 * Cases(); each pairs a builder call with its expected text, and a single loop runs them. The
 * cases do not depend on one another or on their order. Two more tests cover what the table cannot
 * show well: the size and entries of the enum-to-name maps, and the output for a key that has no
 * entry in them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/datachannel/message_builder.h"

namespace velksdk {
namespace {

using MB = MessageBuilder;

// One row of the table. The call is stored as a function and not as a finished string, so a
// builder runs inside the test loop and its result is reported under the row's name.
struct FormatCase {
  const char* name;
  // Wraps a lambda without captures. Builders take different arguments, and this gives them one
  // common signature that the loop can call.
  std::function<std::string()> build;
  // The complete expected text, including key order. Object keys stand in alphabetical order at
  // each nesting level, whatever order the builder takes its arguments in, so a new row must be
  // written that way too.
  const char* wire;
};

// The wire form of every builder, byte for byte.
const std::vector<FormatCase>& Cases() {
  // Built once, on the first call. Whole floating-point values keep a decimal part (2.0f gives
  // 2.0) while integers have none, and a float is widened to double before printing, which is why
  // 0.1f reads 0.10000000149011612. The res_mode rows pin which fields are left out: fps is capped
  // at 60 and dropped at 0 or below, the bitrates and their unit appear only when both are given,
  // and the size is dropped when it is 0 by 0 or has a negative side, yet 0 by 720 is sent.
  static const std::vector<FormatCase> cases = {
      {"mouse key", [] { return MB::BuildMouseKeyMessage(Mouse::MOUSE_RIGHT, true); },
       R"({"down":true,"type":"mouseright"})"},
      {"mouse key backward", [] { return MB::BuildMouseKeyMessage(Mouse::MOUSE_BACKWARD, false); },
       R"({"down":false,"type":"mousebackward"})"},
      {"scroll", [] { return MB::BuildMouseScrollMessage(-1.5f); },
       R"({"delta":-1.5,"type":"mousescroll"})"},
      {"scroll float widened", [] { return MB::BuildMouseScrollMessage(0.1f); },
       R"({"delta":0.10000000149011612,"type":"mousescroll"})"},
      {"scroll ex", [] { return MB::BuildMouseScrollMessageEx(2.0f, 10, 20, 1080, 1920); },
       R"({"delta":2.0,"height":1920,"type":"mousescroll","width":1080,"x":10,"y":20})"},
      {"horizontal scroll", [] { return MB::BuildMouseHorizontalScrollMessage(3.0f); },
       R"({"delta":3.0,"type":"mousehorizontalscroll"})"},
      {"horizontal scroll ex",
       [] { return MB::BuildMouseHorizontalScrollMessageEx(-0.5f, 1, 2, 3, 4); },
       R"({"delta":-0.5,"height":4,"type":"mousehorizontalscroll","width":3,"x":1,"y":2})"},
      {"mouse move", [] { return MB::BuildMouseMoveMessage(100, -5); },
       R"({"type":"mousemove_v2","x":100,"y":-5})"},
      {"mouse delta move", [] { return MB::BuildMouseDeltaMoveMessage(-3, 4); },
       R"({"type":"mousedeltamove","x":-3,"y":4})"},
      {"keyboard", [] { return MB::BuildKeyboardMessage(65, true, 0); },
       R"({"down":true,"key":65,"location":0,"type":"keyboard"})"},
      {"keyboard side", [] { return MB::BuildKeyboardMessage(16, false, 2); },
       R"({"down":false,"key":16,"location":2,"type":"keyboard"})"},
      {"gamepad key", [] { return MB::BuildGamepadKeyMessage(7, true); },
       R"({"down":true,"key":7,"type":"gamepadkey"})"},
      {"gamepad stick", [] { return MB::BuildGamepadStickMessage(Gamepad::AXIS_RIGHT, 5, -6); },
       R"({"type":"axisright","x":5,"y":-6})"},
      {"gamepad stick shares the table",
       [] { return MB::BuildGamepadStickMessage(Gamepad::LT, 0, 0); },
       R"({"type":"lt","x":0,"y":0})"},
      {"gamepad trigger",
       [] { return MB::BuildGamepadTriggerMessage(Gamepad::RT, 255, true); },
       R"({"down":true,"type":"rt","x":255})"},
      {"touch", [] { return MB::BuildTouchMessage(540.5f, 960.25f, 0, 1080, 1920, 1000); },
       R"({"event_type":0,"finger_id":0,"height":1920,"timestamp":1000.0,"type":"event_touch","width":1080,"x":540.5,"y":960.25})"},
      {"touch ex",
       [] {
         // Apart from x and the pressure, both 1.0, the seven trailing floats and the sizes differ
         // from one another, so two swapped arguments would show in the text. The time needs 64
         // bits and is printed as a double, 1700000000123.0; a double holds that integer exactly,
         // whereas a float would round it.
         return MB::BuildTouchMessageEx(1.0f, 2.0f, 1, 3, 720, 1280, 1700000000123LL, 0.5f, 1.0f,
                                        0.25f, 4.0f, 5.0f, 6.0f, 7.0f);
       },
       R"({"event_type":1,"finger_id":3,"height":1280,"orientation":0.5,"pressure":1.0,"size":0.25,"timestamp":1700000000123.0,"tool_major":4.0,"tool_minor":5.0,"touch_major":6.0,"touch_minor":7.0,"type":"event_touch","width":720,"x":1.0,"y":2.0})"},
      {"cursor style", [] { return MB::BuildSetCursorStyleMessage(Mouse::DEFAULT_HUGE); },
       R"({"style":"default_huge","type":"set_pointer_style"})"},
      {"cursor style standard", [] { return MB::BuildSetCursorStyleMessage(Mouse::STANDARD); },
       R"({"style":"standard","type":"set_pointer_style"})"},
      {"check caps lock", [] { return MB::BuildCheckCapsLockMessage(); },
       R"({"type":"capslock_state"})"},
      {"reset caps lock", [] { return MB::BuildResetCapsLockMessage(); },
       R"({"type":"reset_capslock"})"},
      {"reset keyboard", [] { return MB::BuildResetKeyboardMessage(); },
       R"({"type":"keys_clean"})"},
      {"gamepad connect", [] { return MB::BuildGamepadConnectMessage(); },
       R"({"type":"gamepadconnect"})"},
      {"gamepad disconnect", [] { return MB::BuildGamepadDisconnectMessage(); },
       R"({"type":"gamepaddisconnect"})"},
      {"desktop resolution", [] { return MB::BuildSetRemoteDesktopResolutionMessage(1920, 1080); },
       R"({"height":1080,"type":"desktop_res","width":1920})"},
      {"restart app", [] { return MB::BuildRestartCloudAppMessage(); },
       R"({"op":"restart","type":"game_op"})"},
      {"paste escapes non-ASCII", [] { return MB::BuildPasteTextMessage("\xc3\xa9"); },
       R"({"content":"\u00e9","type":"paste"})"},
      {"paste escapes quotes and controls", [] { return MB::BuildPasteTextMessage("a\"b\\c\n"); },
       R"({"content":"a\"b\\c\n","type":"paste"})"},
      {"paste above the BMP", [] { return MB::BuildPasteTextMessage("\xf0\x9f\x98\x80"); },
       R"({"content":"\ud83d\ude00","type":"paste"})"},
      {"switch ime", [] { return MB::BuildSwitchImeMessage("sogou"); },
       R"({"ime":"sogou","type":"switch_ime"})"},
      {"switch camera", [] { return MB::BuildSwitchCameraMessage("open"); },
       R"({"status":"open","type":"switch_camera"})"},
      {"switch mic", [] { return MB::BuildSwitchMicMessage("close"); },
       R"({"status":"close","type":"switch_mic"})"},
      {"input text", [] { return MB::BuildInputTextMessage("hi", "append"); },
       R"({"content":"hi","mode":"append","type":"input_text"})"},
      {"pause without media", [] { return MB::BuildPauseStreamingMessage(""); },
       R"({"op":"pause","type":"game_op"})"},
      {"pause audio", [] { return MB::BuildPauseStreamingMessage("audio"); },
       R"({"media":"audio","op":"pause","type":"game_op"})"},
      {"resume video", [] { return MB::BuildResumeStreamingMessage("video"); },
       R"({"media":"video","op":"resume","type":"game_op"})"},
      {"resume without media", [] { return MB::BuildResumeStreamingMessage(""); },
       R"({"op":"resume","type":"game_op"})"},
      {"res_mode nothing", [] { return MB::BuildSetRemoteVideoProfileMessage(0, 0, 0, 0, 0); },
       R"({"res":"","type":"res_mode"})"},
      {"res_mode size only",
       [] { return MB::BuildSetRemoteVideoProfileMessage(0, 0, 0, 1280, 720); },
       R"({"res":"","type":"res_mode","video_height":720,"video_width":1280})"},
      {"res_mode fps clamped", [] { return MB::BuildSetRemoteVideoProfileMessage(120, 0, 0, 0, 0); },
       R"({"fps":60,"res":"","type":"res_mode"})"},
      {"res_mode fps 60", [] { return MB::BuildSetRemoteVideoProfileMessage(60, 0, 0, 0, 0); },
       R"({"fps":60,"res":"","type":"res_mode"})"},
      {"res_mode negative fps", [] { return MB::BuildSetRemoteVideoProfileMessage(-1, 0, 0, 0, 0); },
       R"({"res":"","type":"res_mode"})"},
      {"res_mode one bitrate missing",
       [] { return MB::BuildSetRemoteVideoProfileMessage(0, 0, 5000, 0, 0); },
       R"({"res":"","type":"res_mode"})"},
      {"res_mode bitrates not compared",
       [] { return MB::BuildSetRemoteVideoProfileMessage(0, 4000, 2000, 0, 0); },
       R"({"max_bitrate":2000,"min_bitrate":4000,"res":"","type":"res_mode","unit":"Kbps"})"},
      {"res_mode zero width",
       [] { return MB::BuildSetRemoteVideoProfileMessage(0, 0, 0, 0, 720); },
       R"({"res":"","type":"res_mode","video_height":720,"video_width":0})"},
      {"res_mode negative width",
       [] { return MB::BuildSetRemoteVideoProfileMessage(0, 0, 0, -1, 720); },
       R"({"res":"","type":"res_mode"})"},
      {"res_mode everything",
       [] { return MB::BuildSetRemoteVideoProfileMessage(30, 2000, 4000, 1280, 720); },
       R"({"fps":30,"max_bitrate":4000,"min_bitrate":2000,"res":"","type":"res_mode","unit":"Kbps","video_height":720,"video_width":1280})"},
      {"udp_trans", [] { return MB::BuildCreateUdpTrans("cs_android_23332", 23332); },
       R"({"dest_port":23332,"label":"cs_android_23332","type":"udp_trans"})"},
      {"streaming request open", [] { return MB::BuildStreamingRequestMessage("i1", true, "high"); },
       R"({"data":{"level":"high","status":"open"},"type":"streaming_request","user":"i1"})"},
      {"streaming request close",
       [] { return MB::BuildStreamingRequestMessage("i2", false, "low"); },
       R"({"data":{"level":"low","status":"close"},"type":"streaming_request","user":"i2"})"},
      {"multi streaming request",
       [] {
         // The array keeps the order of the input, unlike object keys, which are sorted.
         // 4294967295 is the largest unsigned 32-bit value; handled as a signed 32-bit number it
         // would come out as -1, so this row guards the type of ssrc.
         return MB::BuildMultiStreamingRequestMessage(
             {{"i1", 1111u, "open"}, {"i2", 4294967295u, "close"}}, 7u);
       },
       R"({"data":[{"ssrc":1111,"status":"open","user":"i1"},{"ssrc":4294967295,"status":"close","user":"i2"}],"seq":7,"type":"multi_streaming_request"})"},
      {"multi streaming request empty", [] { return MB::BuildMultiStreamingRequestMessage({}, 0u); },
       R"({"data":[],"seq":0,"type":"multi_streaming_request"})"},
      {"trans message", [] { return MB::BuildTransMessage("com.example.app", "hello"); },
       R"({"data":{"msg":"hello","package_name":"com.example.app"},"type":"trans_message"})"},
      {"set master on", [] { return MB::BuildSetMasterMessage("i1", true); },
       R"({"data":{"status":"on"},"type":"set_master","user":"i1"})"},
      {"set master off", [] { return MB::BuildSetMasterMessage("i1", false); },
       R"({"data":{"status":"off"},"type":"set_master","user":"i1"})"},
      {"sync list first count", [] { return MB::BuildSetSyncListMessage({"a", "b", "c"}, 2); },
       R"({"data":{"user_list":["a","b"]},"type":"set_sync_list"})"},
      {"sync list zero", [] { return MB::BuildSetSyncListMessage({"a"}, 0); },
       R"({"data":{"user_list":[]},"type":"set_sync_list"})"},
      {"sync list count past the end", [] { return MB::BuildSetSyncListMessage({"a"}, 5); },
       R"({"data":{"user_list":["a"]},"type":"set_sync_list"})"},
      {"heartbeat",
       [] {
         // Arguments passed as strings stay quoted in the result ("30", "12%") and numeric ones do
         // not (12, 850, 15). The rtt_detect object has no argument of its own: its base is the
         // timestamp minus the 300 reported in s, here 1700000000000 - 300 = 1699999999700.
         return MB::BuildHeartBeatMessage(1700000000000LL, "30", 12, "45.000000", "12%", 850,
                                          "3.25", "2", "1000", "1", "40%", 15);
       },
       R"({"bitrate":"3.25","cpu":"12%","delay":"45.000000","fps":"30","gpu":"40%","input_delay":15,"load_cost_time":850,"nack":"1","packet_lost":"2","packet_received":"1000","rtt":12,"rtt_detect":{"base":1699999999700,"id":"cli","s":300},"timestamp":1700000000000})"},
  };
  // The reference stays valid after the return because the vector is static.
  return cases;
}

// Runs each row and compares whole strings rather than parsed JSON, since parsing would hide a
// change in key order or in number format.
TEST(MessageBuilderTest, EveryFormatIsByteExact) {
  for (const auto& c : Cases()) {
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists every
    // broken format, each labelled with its row name.
    EXPECT_EQ(c.build(), c.wire) << c.name;
  }
}

// Together with the rows of Cases() this reaches each entry of the three maps. MOUSE_RIGHT and
// MOUSE_BACKWARD are covered there and the other three mouse keys here; AXIS_RIGHT, LT and RT
// there and AXIS_LEFT here; both cursor styles there.
TEST(MessageBuilderTest, NameTablesMapEveryEnumerationValue) {
  // The size check catches an entry added without a test. A new enumerator with a name needs this
  // count raised and its text pinned here or in Cases().
  EXPECT_EQ(MB::mouse_key_type_strings.size(), 5u);
  // at() throws for a missing key, so a lost entry fails the test instead of reading as an empty
  // name.
  EXPECT_EQ(MB::mouse_key_type_strings.at(Mouse::MOUSE_LEFT), "mouseleft");
  EXPECT_EQ(MB::mouse_key_type_strings.at(Mouse::MOUSE_MIDDLE), "mousemiddle");
  EXPECT_EQ(MB::mouse_key_type_strings.at(Mouse::MOUSE_FORWARD), "mouseforward");
  EXPECT_EQ(MB::cursor_style_strings.size(), 2u);
  // Sticks and triggers share this one map, so its four entries are two axes and two triggers.
  EXPECT_EQ(MB::gamepad_key_type_strings.size(), 4u);
  EXPECT_EQ(MB::gamepad_key_type_strings.at(Gamepad::AXIS_LEFT), "axisleft");
}

// A lookup that finds nothing must neither throw nor suppress the message: the builder still
// returns well-formed JSON, with "" as the type and the remaining fields filled in as usual.
TEST(MessageBuilderTest, KeyOutsideItsTableIsSentWithAnEmptyName) {
  // The cast produces a value that has no entry in the mouse map, which the enumerators themselves
  // cannot do.
  EXPECT_EQ(MB::BuildMouseKeyMessage(static_cast<Mouse::MouseKeyType>(9), true),
            R"({"down":true,"type":""})");
  // The same rule on the gamepad map, this time with a negative value; x and y still carry the
  // arguments 1 and 2.
  EXPECT_EQ(MB::BuildGamepadStickMessage(static_cast<Gamepad::KeyType>(-1), 1, 2),
            R"({"type":"","x":1,"y":2})");
}

}  // namespace
}  // namespace velksdk
