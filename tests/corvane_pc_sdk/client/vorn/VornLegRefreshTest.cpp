// The token refresh of a running leg: a refused refresh is no refresh.
#include <json/json.h>

#include "VornLegRig.h"

namespace corvane::test {
namespace {

class VornLegRefreshTest : public VornLegTest {
 protected:
  static std::vector<double> refreshTimes() {
    std::vector<double> out;
    for (const auto& e : emulator_->journal("kind=http&service=vorn"))
      if (e["path"] == "/api/v1/manager/auth/refresh") out.push_back(e["time"].asDouble());
    return out;
  }
};

// One refused refresh, then the emulator's own answer (a new token, an expiry far ahead).
struct Refusal {
  const char* name;
  const char* action;
  int status;
  const char* body;
};

void PrintTo(const Refusal& refusal, std::ostream* os) {
  *os << "a refresh answered by a " << refusal.action << " fault: HTTP " << refusal.status << " with body '"
      << refusal.body << "'";
}

class VornLegRefusedRefreshTest : public VornLegRefreshTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(VornLegRefusedRefreshTest, IsTriedAgainThirtyOneSecondsLater) {
  Json::Value fault(Json::objectValue);
  fault["service"] = "vorn";
  fault["path"] = "/api/v1/manager/auth/refresh";
  fault["action"] = GetParam().action;
  fault["status"] = GetParam().status;
  fault["body"] = GetParam().body;
  fault["times"] = 1;
  emulator_->addFault(fault);
  leg_ = makeLeg();
  // Two minutes left: the first refresh goes out after 1 s.
  startLeg(leg_, accessInfo(kPad, 120'000));
  ASSERT_TRUE(waitUntil([] { return refreshTimes().size() >= 2; }, std::chrono::seconds(60)));
  const auto times = refreshTimes();
  const double gap = times[1] - times[0];
  EXPECT_GE(gap, 30.9);
  EXPECT_LE(gap, 33.0);
  Json::Value body;
  for (const auto& e : emulator_->journal("kind=http&service=vorn"))
    if (e["path"] == "/api/v1/manager/auth/refresh") Json::Reader().parse(e["body"].asString(), body);
  EXPECT_EQ(body["refresh_token"], "vr-test");
  // The second was answered with a new expiry far ahead: no third follows soon.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(refreshTimes().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, VornLegRefusedRefreshTest,
                         ::testing::Values(Refusal{"ServerError", "status", 500, "down"},
                                           // A 200 that does not move the expiry is no refresh either.
                                           Refusal{"OkWithoutANewExpiry", "body", 200, R"({"token":"vt-same"})"}),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test
