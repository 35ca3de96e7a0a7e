/*
 * Pins down the agreements between the client and its sessions: the defaults and copying of the
 * configuration, the start texts for each stream type, the choice of a session by type, and what a
 * session inherits. A configuration goes into the factory, whose maker for the type turns it into
 * a session. A type without a usable maker gives a null pointer, so callers have to check for it.
 */
#include "client/SessionFactory.h"
#include "client/SessionStartTexts.h"
#include "corvane/PhoneConfig.h"
#include "support/ScriptedSession.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

TEST(PhoneConfig, DefaultsAndCopies) {
  PhoneConfig config;
  EXPECT_EQ(config.idleExpireTime, 300);
  // Durations start at -1, which keeps "not measured" apart from a measured 0 ms.
  EXPECT_EQ(config.cloudCredentialMs, -1);
  EXPECT_EQ(config.tokenSignMs, -1);
  EXPECT_EQ(config.pullRequestedAtMs, 0);
  EXPECT_EQ(config.expireTime, 0);
  EXPECT_TRUE(config.padCode.empty());

  config.padCode = "AC0001";
  config.eventUid = "e1";
  config.bitrate = 15;
  config.tokenSignEndedAtMs = 42;
  PhoneConfig copy(config);
  EXPECT_EQ(copy.padCode, "AC0001");
  EXPECT_EQ(copy.eventUid, "e1");
  EXPECT_EQ(copy.bitrate, 15);
  EXPECT_EQ(copy.tokenSignEndedAtMs, 42);
  PhoneConfig assigned;
  // Copy construction and assignment are separate operations in C++, so a new field has to survive
  // both.
  assigned = config;
  EXPECT_EQ(assigned.bitrate, 15);
  EXPECT_EQ(assigned.tokenSignEndedAtMs, 42);
}

TEST(SessionStartTexts, ByStreamType) {
  TokenReply reply;
  reply.appId = "app";
  reply.roomCode = "room";
  reply.roomToken = "rtok";
  reply.accessInfo = "access";
  reply.signalServer = "127.0.0.1:1";
  reply.stuns = "[s]";
  reply.turns = "[t]";
  struct Case {
    int type;
    SessionStartTexts texts;
  };
  // The slots change meaning with the type. Type 3 puts the room token first and the access text
  // second, while type 4 carries the access text in the fifth slot, where type 2 has the signal
  // server. Unknown types give seven empty texts.
  const Case cases[] = {
      {1, {"app", "room", "rtok", "user", "", "", ""}},
      {2, {"app", "room", "rtok", "user", "127.0.0.1:1", "[s]", "[t]"}},
      {3, {"rtok", "access", "", "user", "", "", ""}},
      {4, {"app", "room", "rtok", "user", "access", "", ""}},
      {0, {}},
      {7, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sessionStartTexts(c.type, reply, "user"), c.texts) << c.type;
}

TEST(SessionFactory, MakersByStreamTypeAndNoneForTheRest) {
  SessionFactory factory;
  PhoneConfig seen;
  factory.set(2, [&](const PhoneConfig& config) {
    seen = config;
    return std::shared_ptr<PhoneSession>(std::make_shared<fakes::ScriptedSession>(2));
  });
  // Registering an empty maker is allowed; create must answer null for it instead of calling it.
  factory.set(3, nullptr);
  PhoneConfig config;
  config.padCode = "AC0002";
  auto session = factory.create(2, config);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->getEngineType(), 2);
  EXPECT_EQ(seen.padCode, "AC0002");
  EXPECT_TRUE(factory.has(2));
  EXPECT_EQ(factory.create(3, config), nullptr);
  EXPECT_EQ(factory.create(4, config), nullptr);
  EXPECT_FALSE(factory.has(4));
}

TEST(PhoneSession, BaseDefaults) {
  fakes::ScriptedSession session(1);
  PhoneSession& base = session;
  EXPECT_FALSE(base.supportsGestureBatch());
  PhoneSession::TouchPoint point{100.7f, 50.2f, 360, 640, 1};
  auto mapped = base.mapTouchToVideo(point);
  // The fraction is cut off, not rounded: 100.7 becomes 100. The size given with the touch is
  // passed on as the frame size without scaling.
  EXPECT_EQ(mapped.x, 100);
  EXPECT_EQ(mapped.y, 50);
  EXPECT_EQ(mapped.frameWidth, 360);
  EXPECT_EQ(mapped.frameHeight, 640);
}

}  // namespace
