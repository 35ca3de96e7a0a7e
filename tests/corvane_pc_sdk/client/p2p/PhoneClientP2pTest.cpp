// The phone client with the library's back-ends against the emulator: a
// stream-type-2 token reply makes a peer-to-peer session that streams, and the
// client's own touch reaches the phone.
#include "client/PhoneClientImpl.h"
#include "client/SessionBackends.h"
#include "core/engine/ConfigUtil.h"
#include "corvane/Diagnostics.h"
#include "support/CountingSink.h"
#include "support/Emulator.h"
#include "support/RecordingObserver.h"
#include "support/TestRoomServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvane {
namespace {

using test::TestRoomServer;

TEST(PhoneClientP2pTest, ATypeTwoReplyStreamsAndTakesTouches) {
  setenv("CORVANE_TEST_CAMERA", "1", 1);
  test::Emulator emulator({"P2P0001"});
  ASSERT_TRUE(emulator.ok());
  ConfigUtil::instance()->setSdkHost(emulator.addresses()["sdkHttp"].asString());

  PhoneClientDeps deps;
  deps.sessions = sessionBackends();
  auto client = std::make_unique<PhoneClientImpl>(std::move(deps));
  test::RecordingObserver observer;
  test::CountingSink sink;
  client->setSessionObserver(&observer);
  client->setVideoSink(&sink);
  PhoneConfig config;
  config.padCode = "P2P0001";
  config.token = test::Emulator::kAccountToken;
  config.eventUid = "0b9c1a52-7d0e-4e55-9d1b-2f7a3c1e0a01";
  client->start(config);

  ASSERT_TRUE(sink.waitFrames(1));
  EXPECT_EQ(client->getStreamType(), 2);
  ASSERT_FALSE(observer.waitForPrefix("onFirstVideoFrame").empty());
  ASSERT_TRUE(observer.waitFor("onScreenChange 720 1280 0"));
  // The chat channel opens shortly after the picture; touches before it are lost by design.
  ASSERT_TRUE(TestRoomServer::waitFor([&] {
    client->sendTouchEvent(0, 100, 200, 720, 1280);
    client->sendTouchEvent(1, 100, 200, 720, 1280);
    return !emulator.receivedOnChat("P2P0001").empty();
  }));
  EXPECT_NE(emulator.receivedOnChat("P2P0001").front().find("\"touchType\":\"gesture\""), std::string::npos);

  client->stop();
  client->setSessionObserver(nullptr);
  client->setVideoSink(nullptr);
  client.reset();
  ASSERT_TRUE(TestRoomServer::waitFor([] {
    return diagnostics::resourceCounters(diagnostics::RtcResource::WebrtcClient).live == 0;
  }));
}

}  // namespace
}  // namespace corvane
