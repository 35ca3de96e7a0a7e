/*
 * Checks whether a redirect is followed, followed without its headers or stopped, given both URLs
 * and whether the request carries a body or headers.
 */
#include <gtest/gtest.h>

#include "core/network/redirect_guard.h"

namespace velksdk {
namespace {

using D = RedirectGuard::Decision;

TEST(RedirectGuardTest, DecisionTable) {
  struct Case { const char* from; const char* to; bool body; bool headers; D decision; };
  // Host case and an explicit default port do not change the origin, but port 8443 does. Across
  // origins a body stops the redirect, while headers alone are dropped. Going from https to http
  // with headers stops even on the same host. Targets that are not http or https, or not URLs,
  // stop.
  const Case cases[] = {
      {"https://a.example/x", "https://a.example/y", true, true, D::kFollow},
      {"https://a.example/x", "https://A.EXAMPLE:443/y", true, true, D::kFollow},
      {"https://a.example/x", "https://a.example:8443/y", false, true, D::kFollowWithoutHeaders},
      {"https://a.example/x", "https://b.example/y", false, true, D::kFollowWithoutHeaders},
      {"https://a.example/x", "https://b.example/y", true, false, D::kStop},
      {"https://a.example/x", "https://b.example/y", false, false, D::kFollow},
      {"https://a.example/x", "http://a.example/y", false, true, D::kStop},
      {"https://a.example/x", "http://b.example/y", false, false, D::kFollow},
      {"http://a.example/x", "https://b.example/y", false, true, D::kFollowWithoutHeaders},
      {"https://a.example/x", "file:///etc/passwd", false, false, D::kStop},
      {"https://a.example/x", "not a url", false, false, D::kStop},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RedirectGuard::Decide(c.from, c.to, c.body, c.headers), c.decision) << c.from << " -> " << c.to;
  }
}

}  // namespace
}  // namespace velksdk
