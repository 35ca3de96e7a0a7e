/*
 * Checks that the recording gate lets calls and recorded audio through to and from the real device
 * only while someone holds it. Each gate test drives the gate from outside and watches a mocked
 * device behind it, so a call that should be held back shows up as an unexpected one. The holds
 * are a count raised by acquire() and lowered by release(). The last test uses the same mock to
 * check how audio inputs are listed.
 */
#include "core/media/RecordingGateAudioDevice.h"
#include "core/media/AudioInputs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace corvane;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

// Wrapped in NiceMock below, where a method without a set action returns 0 or false and a call
// without an expectation passes quietly.
class MockAudioDevice : public AudioDeviceModule {
 public:
  MOCK_METHOD(int32_t, Init, (), (override));
  MOCK_METHOD(int32_t, Terminate, (), (override));
  MOCK_METHOD(bool, Initialized, (), (const, override));
  MOCK_METHOD(int32_t, RegisterAudioCallback, (AudioTransport*), (override));
  MOCK_METHOD(int16_t, PlayoutDevices, (), (override));
  MOCK_METHOD(int16_t, RecordingDevices, (), (override));
  MOCK_METHOD(int32_t, RecordingDeviceName, (uint16_t, char*, char*), (override));
  MOCK_METHOD(int32_t, SetRecordingDevice, (uint16_t), (override));
  MOCK_METHOD(int32_t, PlayoutIsAvailable, (bool*), (override));
  MOCK_METHOD(int32_t, InitPlayout, (), (override));
  MOCK_METHOD(bool, PlayoutIsInitialized, (), (const, override));
  MOCK_METHOD(int32_t, StartPlayout, (), (override));
  MOCK_METHOD(int32_t, StopPlayout, (), (override));
  MOCK_METHOD(bool, Playing, (), (const, override));
  MOCK_METHOD(int32_t, RecordingIsAvailable, (bool*), (override));
  MOCK_METHOD(int32_t, InitRecording, (), (override));
  MOCK_METHOD(bool, RecordingIsInitialized, (), (const, override));
  MOCK_METHOD(int32_t, StartRecording, (), (override));
  MOCK_METHOD(int32_t, StopRecording, (), (override));
  MOCK_METHOD(bool, Recording, (), (const, override));
  MOCK_METHOD(int32_t, InitMicrophone, (), (override));
  MOCK_METHOD(bool, MicrophoneIsInitialized, (), (const, override));
  MOCK_METHOD(bool, BuiltInAECIsAvailable, (), (const, override));
  MOCK_METHOD(int32_t, EnableBuiltInAEC, (bool), (override));
};

struct GateFixture : ::testing::Test {
  // Declared before the gate, which is constructed from it.
  std::shared_ptr<NiceMock<MockAudioDevice>> inner = std::make_shared<NiceMock<MockAudioDevice>>();
  RecordingGateAudioDevice gate{inner};
};

using RecordingGateTest = GateFixture;

TEST_F(RecordingGateTest, WithoutHoldOpeningIsRefusedAndTheDeviceUntouched) {
  EXPECT_CALL(*inner, InitRecording()).Times(0);
  EXPECT_CALL(*inner, StartRecording()).Times(0);
  EXPECT_CALL(*inner, InitMicrophone()).Times(0);
  EXPECT_CALL(*inner, SetRecordingDevice(_)).Times(0);
  // The mock would answer 0 by default, so -1 can only come from the gate itself.
  EXPECT_EQ(gate.InitRecording(), -1);
  EXPECT_EQ(gate.StartRecording(), -1);
  EXPECT_EQ(gate.InitMicrophone(), -1);
  // The caller sees success although the device never gets the call, which the expectation above
  // checks.
  EXPECT_EQ(gate.SetRecordingDevice(1), 0) << "ignored without a hold";
  // Starts as true, so that false proves the gate wrote the result.
  bool available = true;
  EXPECT_EQ(gate.RecordingIsAvailable(&available), 0);
  EXPECT_FALSE(available);
  EXPECT_EQ(gate.RecordingIsAvailable(nullptr), -1);
}

TEST_F(RecordingGateTest, HoldsCountAndTheLastReleaseLetsStopThrough) {
  ON_CALL(*inner, InitRecording()).WillByDefault(Return(0));
  ON_CALL(*inner, StartRecording()).WillByDefault(Return(0));
  // The mock's own RecordingIsAvailable() writes nothing, so the true expected below has to be set
  // by the gate.
  ON_CALL(*inner, RecordingDevices()).WillByDefault(Return(2));
  gate.acquire();
  gate.acquire();
  EXPECT_EQ(gate.InitRecording(), 0);
  EXPECT_EQ(gate.StartRecording(), 0);
  bool available = false;
  gate.RecordingIsAvailable(&available);
  EXPECT_TRUE(available);
  EXPECT_CALL(*inner, StopRecording()).Times(0);
  // Two holds become one, so the stop that follows reports success but must not reach the device.
  gate.release();
  EXPECT_EQ(gate.StopRecording(), 0) << "one hold left: ignored";
  ::testing::Mock::VerifyAndClearExpectations(inner.get());
  // The earlier expectation of no calls was verified and cleared just above; otherwise it would
  // still count against this stop.
  EXPECT_CALL(*inner, StopRecording()).WillOnce(Return(0));
  gate.release();
  EXPECT_EQ(gate.StopRecording(), 0);
  // A third release for two acquires, which must leave the count at 0.
  gate.release();
  EXPECT_EQ(gate.holds(), 0) << "never below zero";
}

TEST_F(RecordingGateTest, SelectingTheRecordingDeviceAgainKeepsItRunning) {
  ON_CALL(*inner, SetRecordingDevice(_)).WillByDefault(Return(0));
  // No hold is taken in this test: selectRecordingDevice() reaches the device without one, unlike
  // SetRecordingDevice().
  EXPECT_EQ(gate.selectRecordingDevice(1, "mic-1"), 0);
  EXPECT_EQ(gate.selectedIndex(), 1);
  // The mock reports a running recording only from here on, so choosing the same index and id
  // again must neither stop nor set anything.
  ON_CALL(*inner, Recording()).WillByDefault(Return(true));
  EXPECT_CALL(*inner, StopRecording()).Times(0);
  EXPECT_CALL(*inner, SetRecordingDevice(_)).Times(0);
  EXPECT_EQ(gate.selectRecordingDevice(1, "mic-1"), 0);
  ::testing::Mock::VerifyAndClearExpectations(inner.get());
  // Another device stops the running one first; a failed stop fails.
  EXPECT_CALL(*inner, StopRecording()).WillOnce(Return(-1));
  EXPECT_EQ(gate.selectRecordingDevice(0, "mic-0"), -1);
  // The newest expectation is matched first, so this stop succeeds although the one before it
  // failed.
  EXPECT_CALL(*inner, StopRecording()).WillOnce(Return(0));
  EXPECT_CALL(*inner, SetRecordingDevice(0)).WillOnce(Return(-1));
  EXPECT_EQ(gate.selectRecordingDevice(0, "mic-0"), -1);
  // Index 1 was selected before, but it is forgotten too once setting the new device fails.
  EXPECT_EQ(gate.selectedIndex(), -1) << "a failed selection remembers nothing";
}

class CountingTransport : public AudioTransport {
 public:
  int32_t RecordedDataIsAvailable(const int16_t*, size_t frames, size_t, uint32_t) override {
    // The parameter hides the member of the same name, so the member needs this->.
    this->frames += frames;
    return 0;
  }
  size_t frames = 0;
};

TEST_F(RecordingGateTest, RecordedAudioPassesOnlyWhileHeld) {
  AudioTransport* registered = nullptr;
  // Keeps whatever the gate registers, so the test can play the device and deliver audio itself.
  // It runs again with null when the transport is unregistered.
  EXPECT_CALL(*inner, RegisterAudioCallback(_)).WillRepeatedly([&](AudioTransport* t) {
    registered = t;
    return 0;
  });
  CountingTransport outer;
  ASSERT_EQ(gate.RegisterAudioCallback(&outer), 0);
  ASSERT_TRUE(registered) << "the gate sits between the device and the transport";
  EXPECT_NE(registered, &outer);
  const int16_t pcm[480] = {};
  // 480 frames at 48000 Hz are 10 ms of sound. The outer count stays 0 here, becomes 480 under the
  // hold and stays there after the release.
  registered->RecordedDataIsAvailable(pcm, 480, 1, 48000);
  EXPECT_EQ(outer.frames, 0u) << "no hold: nothing recorded gets through";
  gate.acquire();
  registered->RecordedDataIsAvailable(pcm, 480, 1, 48000);
  EXPECT_EQ(outer.frames, 480u);
  gate.release();
  registered->RecordedDataIsAvailable(pcm, 480, 1, 48000);
  EXPECT_EQ(outer.frames, 480u) << "frames late after the last release are dropped";
  // Unregistering sets the captured pointer to null, so the gate's callback is kept for a late
  // delivery.
  AudioTransport* gateItself = registered;
  // With a hold in place, only the missing transport can explain why the last frames are dropped.
  gate.acquire();
  ASSERT_EQ(gate.RegisterAudioCallback(nullptr), 0);
  EXPECT_EQ(registered, nullptr);
  gateItself->RecordedDataIsAvailable(pcm, 480, 1, 48000);
  EXPECT_EQ(outer.frames, 480u) << "unregistered";
}

TEST_F(RecordingGateTest, EchoCancellationPassesThroughAllowed) {
  EXPECT_CALL(*inner, EnableBuiltInAEC(true)).WillOnce(Return(0));
  EXPECT_EQ(gate.EnableBuiltInAEC(true), 0);
  // With false as the second argument, a request to enable echo cancellation reaches the device as
  // a request to disable it.
  RecordingGateAudioDevice strict(inner, false);
  EXPECT_CALL(*inner, EnableBuiltInAEC(false)).WillOnce(Return(0));
  strict.EnableBuiltInAEC(true);
}

TEST(AudioInputs, ListsReadableEntriesInIndexOrder) {
  NiceMock<MockAudioDevice> device;
  ON_CALL(device, RecordingDevices()).WillByDefault(Return(3));
  ON_CALL(device, RecordingDeviceName(_, _, _)).WillByDefault([](uint16_t index, char* name, char* guid) {
    // An entry that cannot be read is left out and the rest close up, so device 2 becomes
    // inputs[1].
    if (index == 1) return -1;
    std::strcpy(name, index == 0 ? "Built-in" : "Headset");
    std::strcpy(guid, index == 0 ? "" : "alsa_input.usb");
    return 0;
  });
  auto inputs = AudioInputs::readAudioInputs(&device);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].name, "Built-in");
  EXPECT_EQ(inputs[0].id, "");
  EXPECT_EQ(inputs[1].id, "alsa_input.usb");
  EXPECT_TRUE(AudioInputs::readAudioInputs(nullptr).empty());
}

}  // namespace
