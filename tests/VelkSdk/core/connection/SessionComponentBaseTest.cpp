/*
 * Checks how the base class forms its log tag from a session id and a name, and that deletion
 * through a base pointer reaches the derived destructor. A small subclass makes the inherited tag,
 * session id and logging reachable, and the tests compare them with fixed strings.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/connection/session_component_base.h"
#include "support/capturing_logger.h"

namespace velksdk {
namespace {

class Component : public SessionComponentBase {
 public:
  // The flag is optional. When given, it must outlive the object, because the destructor writes
  // through the pointer.
  Component(const std::string& name, const std::string& session, bool* destroyed = nullptr)
      : SessionComponentBase(name, session), destroyed_(destroyed) {}
  ~Component() override {
    if (destroyed_) *destroyed_ = true;
  }
  void Log(const std::string& message) const { LogUtils::i(log_tag_, message); }
  const std::string& SessionId() const { return session_id_; }
  const std::string& Tag() const { return log_tag_; }

 private:
  bool* destroyed_;
};

TEST(SessionComponentBaseTest, TagAndSessionId) {
  struct Case { const char* name; const char* session; const char* tag; };
  // An empty part leaves the brackets and the separator in place, so an empty session gives
  // "[|AccessRequest]".
  const Case cases[] = {
      {"AccessRequest", "s1", "[s1|AccessRequest]"},
      {"AccessRequest", "", "[|AccessRequest]"},
      {"", "s1", "[s1|]"},
      {"DataChannelObserver_hb", "sess-9", "[sess-9|DataChannelObserver_hb]"},
  };
  for (const auto& c : cases) {
    Component component(c.name, c.session);
    EXPECT_EQ(component.Tag(), c.tag);
    EXPECT_EQ(component.SessionId(), c.session);
  }
}

TEST(SessionComponentBaseTest, LinesCarryTheTagVerbatim) {
  auto log = test::CapturingLogger::Install();
  Component a("AccessRequest", "s1");
  Component b("SessionCore", "s1");
  a.Log("hello");
  b.Log("world");
  auto lines = log->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tag, "[s1|AccessRequest]");
  EXPECT_EQ(lines[1].tag, "[s1|SessionCore]");
  EXPECT_EQ(a.SessionId(), b.SessionId());
}

TEST(SessionComponentBaseTest, DestroyedThroughTheBase) {
  bool destroyed = false;
  // Held as a base pointer, so the flag is set only if the base destructor is virtual.
  std::unique_ptr<SessionComponentBase> base = std::make_unique<Component>("X", "s", &destroyed);
  base.reset();
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace velksdk
