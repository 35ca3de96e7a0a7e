/*
 * Checks the process-wide SDK context: how it stores, logs and resets its settings, and how access
 * addresses are normalised. All context tests work on one singleton, so the fixture resets it
 * before and after each of them and captures the log lines that the tests compare word for word.
 * One test lets several threads write and read at once. The last one covers the environment
 * variable that replaces the edge address.
 */
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/capturing_logger.h"
#include "core/sdk_context.h"

namespace velksdk {
namespace {

TEST(NormalizeAccessAddressTest, DropsOneWebPrefixAndTrailingSlashes) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://edge.example:8443//", "edge.example:8443"},
      {"http://edge.example/", "edge.example"},
      {"edge.example:8443", "edge.example:8443"},
      {"https://http://edge.example", "http://edge.example"},
      {"HTTPS://edge.example", "HTTPS://edge.example"},
      {"wss://edge.example//", "wss://edge.example"},
      {"https://", ""},
      {"///", ""},
      {"", ""},
      {" https://edge.example ", " https://edge.example "},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(NormalizeAccessAddress(input), expected) << input;
  }
}

class SdkContextTest : public ::testing::Test {
 protected:
  // The logger is installed before the reset, so the reset's own lines are already in it when a
  // test begins. Tests that count lines have to filter or clear them.
  void SetUp() override {
    logger_ = test::CapturingLogger::Install(0);
    SdkContext::GetInstance().Reset();
  }
  void TearDown() override {
    SdkContext::GetInstance().Reset();
    // Detaches the capturing logger, so that later tests do not go on logging into it.
    LogUtils::SetLogger(nullptr);
  }
  std::shared_ptr<test::CapturingLogger> logger_;
};

TEST_F(SdkContextTest, InitializeStoresAndLogsAndKeepsTheAppId) {
  SdkContext& context = SdkContext::GetInstance();
  context.SetAppId("1300000001");
  context.Initialize(kCloudStream, true, false, "prod-1");
  // The second call replaces everything the first one stored. The app id has its own setter and
  // must survive both.
  context.Initialize(kCloudPhonePaas, false, true, "prod-2");
  EXPECT_TRUE(context.IsInitialized());
  EXPECT_EQ(context.GetSdkType(), kCloudPhonePaas);
  EXPECT_FALSE(context.EnableStreamOpt());
  EXPECT_TRUE(context.EnableHardwareDecode());
  EXPECT_EQ(context.GetProductId(), "prod-2");
  EXPECT_EQ(context.GetAppId(), "1300000001");
  const auto lines = logger_->Matching("Initialize | ");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message,
            "Initialize | sdkType:1 | streamOpt:true | hardwareDecode:false | productId:prod-1");
  EXPECT_EQ(lines[0].tag, "[SdkContext]");
  EXPECT_EQ(lines[0].level, 2);
}

TEST_F(SdkContextTest, ResetReturnsEveryFieldToItsStart) {
  SdkContext& context = SdkContext::GetInstance();
  context.Initialize(kCloudStream, true, true, "p");
  context.SetAppId("a");
  context.SetAccessAddressOverride("edge:1");
  // Drops the lines of SetUp and of the setters above, so exactly the two lines of the reset
  // remain.
  logger_->Clear();
  context.Reset();
  EXPECT_FALSE(context.IsInitialized());
  EXPECT_EQ(context.GetSdkType(), kCloudPhonePaas);
  EXPECT_TRUE(context.IsCloudPhonePaas());
  EXPECT_FALSE(context.IsCloudStream());
  EXPECT_FALSE(context.EnableStreamOpt());
  EXPECT_FALSE(context.EnableHardwareDecode());
  EXPECT_EQ(context.GetAppId(), "");
  EXPECT_EQ(context.GetProductId(), "");
  EXPECT_EQ(context.GetAccessAddressOverride(), "");
  const auto lines = logger_->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "Reset | clearing all context state");
  EXPECT_EQ(lines[1].message, "Reset | completed");
}

TEST_F(SdkContextTest, TypesOtherThanTheTwoAreKeptAndAreNeither) {
  SdkContext& context = SdkContext::GetInstance();
  // A number outside the enum's two names is stored as it is, so code that branches on the type
  // cannot take "not one" to mean "the other".
  context.SetSdkType(static_cast<VelkSdkType>(2));
  EXPECT_EQ(static_cast<int>(context.GetSdkType()), 2);
  EXPECT_FALSE(context.IsCloudStream());
  EXPECT_FALSE(context.IsCloudPhonePaas());
  context.SetSdkType(kCloudStream);
  EXPECT_TRUE(context.IsCloudStream());
  EXPECT_FALSE(context.InitializeSharedD3D11Device());
  EXPECT_EQ(context.GetSharedD3D11Device(), nullptr);
  EXPECT_TRUE(logger_->AnyContains(
      "InitializeSharedD3D11Device | D3D11 not available on this platform"));
}

TEST_F(SdkContextTest, ConcurrentWritersAndReadersSeeWholeValues) {
  SdkContext& context = SdkContext::GetInstance();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&context, t] {
      // Every value has 4 + 1 + 1 + 40 = 46 characters whichever thread wrote it, so a read may
      // return another thread's value but must have that length. The long tail exceeds the usual
      // short-string storage, so the text lies on the heap.
      const std::string value = "app-" + std::to_string(t) + "-" + std::string(40, 'x');
      for (int i = 0; i < 500; ++i) {
        context.SetAppId(value);
        const std::string read = context.GetAppId();
        EXPECT_EQ(read.size(), value.size());
        context.SetAccessAddressOverride(read);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Any thread may have written last, so only the common start is certain.
  EXPECT_EQ(context.GetAppId().rfind("app-", 0), 0u);
}

TEST_F(SdkContextTest, TheEdgeAddressSwitchIsAnnouncedLoudlyOnce) {
  ::unsetenv("VELK_ACCESS_EDGE_ADDRESS");
  // Asked once without the variable: the address is empty, and this call must not use up the
  // single announcement.
  EXPECT_EQ(AccessEdgeAddressFromEnvironment(), "");
  ::setenv("VELK_ACCESS_EDGE_ADDRESS", "https://127.0.0.1:9443/", 1);
  SdkContext::GetInstance().Initialize(kCloudPhonePaas, false, false, "");
  // The returned address is normalised, while the log line checked below still shows the https
  // prefix.
  EXPECT_EQ(AccessEdgeAddressFromEnvironment(), "127.0.0.1:9443");
  ::unsetenv("VELK_ACCESS_EDGE_ADDRESS");
  const auto loud = logger_->Matching("VELK_ACCESS_EDGE_ADDRESS");
  // Initialize and the direct query both ran with the variable set, yet only one line may mention
  // it.
  ASSERT_EQ(loud.size(), 1u);
  EXPECT_EQ(loud[0].level, 3);
  EXPECT_NE(loud[0].message.find("TEST SWITCH"), std::string::npos);
  EXPECT_NE(loud[0].message.find("https://127.0.0.1:9443"), std::string::npos);
}

}  // namespace
}  // namespace velksdk
