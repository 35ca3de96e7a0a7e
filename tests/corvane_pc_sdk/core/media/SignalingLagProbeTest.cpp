/*
 * Checks that the switch accepts exactly "1", refusing null and near matches, and that a lag is
 * reported above 200, not at it.
 */
#include "core/media/SignalingLagProbe.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(SignalingLagProbe, SwitchAndThreshold) {
  EXPECT_TRUE(SignalingLagProbe::enabled("1"));
  for (const char* value : {"true", "01", "", " 1", "1 "}) EXPECT_FALSE(SignalingLagProbe::enabled(value)) << value;
  EXPECT_FALSE(SignalingLagProbe::enabled(nullptr));
  EXPECT_FALSE(SignalingLagProbe::report(200));
  EXPECT_TRUE(SignalingLagProbe::report(201));
}
