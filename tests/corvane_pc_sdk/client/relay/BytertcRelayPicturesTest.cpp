// A minute of the stream-type-1 phone's 720p30 H.264 picture (the room
// service's phone-media) through a relay that loses 5 % of the datagrams and
// delays each by 50 ms each way, received by the framework stand-in: no
// damaged picture shown and no long freeze.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "RelayFigures.h"
#include "StampedPictureSink.h"
#include "client/bytertc/BytertcClient.h"
#include "support/EmulatorRun.h"
#include "support/RecordingObserver.h"

namespace corvane::test {
namespace {

// libcurl may hand over one reply in several chunks, so each is appended. The chunk has no
// terminating zero, hence the explicit length, and returning any other number than the bytes given
// makes curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// The SDK host's token reply for a phone, as the phone client asks for it.
Json::Value applyToken(const std::string& sdkHttp, const std::string& padCode) {
  // The code is pasted in without JSON escaping, so it must hold no quote or backslash: PC0001
  // gives {"padCode":"PC0001"}.
  std::string body = R"({"padCode":")" + padCode + R"("})", reply;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "token: session-token-20001");
  const std::string url = sdkHttp + "/rtc/open/room/applyToken";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // This also turns the request into a POST. curl keeps only the pointer, so body must live until
  // the transfer is over, as must the header list.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  Json::Value parsed;
  Json::Reader().parse(reply, parsed);
  // A transfer that brings no body ends here as a null value, whose streamType reads as 0, so the
  // caller's check for 1 fails there.
  return parsed["data"];
}

class BytertcRelayPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps an address already set in the environment, while the room URL
    // below replaces whatever was there, since its address is known only once the emulator has
    // started.
    setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
    ASSERT_TRUE(emulator_.start(CRV_CLIENT_FIXTURE));
    setenv("ORVO_BYTERTC_ROOM_URL", emulator_.address("byteRoom").c_str(), 1);
  }
  // A failed assertion can end the test before the client exists, hence the check. Observer and
  // sink are detached before the stop.
  void TearDown() override {
    if (client_) {
      client_->setSessionObserver(nullptr);
      client_->setVideoSink(nullptr);
      client_->stop();
      client_.reset();
    }
    unsetenv("ORVO_BYTERTC_ROOM_URL");
  }

  static constexpr const char* kPad = "PC0001";
  fakes::EmulatorRun emulator_;
  // Outlives the client, which TearDown stops.
  StampedPictureSink pictures{kPad};
  // Handed to the client as a raw pointer, so it is declared before client_ and destroyed after
  // it.
  fakes::RecordingObserver observer_;
  std::shared_ptr<BytertcClient> client_;
};

TEST_F(BytertcRelayPicturesTest, AMinuteThroughALossyRelayShowsEveryPictureWhole) {
  const std::string pad = kPad;
  // Shaped before the client starts, so the stream meets the loss from its first picture.
  const Json::Value shaped = emulator_.control("PUT", "/relay", lossyShape());
  ASSERT_TRUE(shaped["ok"].asBool()) << "the emulator's relay did not start: " << shaped.toStyledString();
  // Set before the token is asked for, because the reply carries the stream type.
  emulator_.setStreamType(pad, 1);
  const Json::Value reply = applyToken(emulator_.address("sdkHttp"), pad);
  ASSERT_EQ(reply["streamType"].asInt(), 1) << reply.toStyledString();
  PhoneConfig config;
  config.padCode = pad;
  client_ = std::make_shared<BytertcClient>(config);
  client_->setSessionObserver(&observer_);
  client_->setVideoSink(&pictures);
  client_->start(reply["appId"].asString(), reply["roomCode"].asString(), reply["roomToken"].asString(), "pc-user", "",
                 "", "");
  ASSERT_TRUE(pictures.waitPictures(1, std::chrono::seconds(30))) << "no picture came through the relay";
  const auto span = streamSeconds();
  // The span is capture time read from the stamps, not time waited: 60 s of capture may take up to
  // 180 s to arrive.
  ASSERT_TRUE(pictures.waitCapturedSpan(span, span * 3))
      << "the pictures shown spanned only " << pictures.counts().capturedSpan.count() / 1000 << " ms of capture";
  const auto shown = pictures.counts();
  const Json::Value relay = emulator_.control("GET", "/relay");
  std::printf("bytertc: %d pictures %dx%d over %lld ms of capture; relay dropped %lld of %lld towards the client "
              "(%lld retransmissions passed), %lld of %lld towards the phone; longest gap %lld ms, %d freezes of %lld ms or more (%lld ms)\n",
              shown.pictures, shown.width, shown.height, static_cast<long long>(shown.capturedSpan.count() / 1000),
              static_cast<long long>(relay["client"]["dropped"].asInt64()),
              static_cast<long long>(relay["client"]["dropped"].asInt64() + relay["client"]["forwarded"].asInt64()),
              static_cast<long long>(relay["client"]["retransmissions"].asInt64()),
              static_cast<long long>(relay["phone"]["dropped"].asInt64()),
              static_cast<long long>(relay["phone"]["dropped"].asInt64() + relay["phone"]["forwarded"].asInt64()),
              static_cast<long long>(shown.longestGap.count()), shown.freezes,
              static_cast<long long>(StampedPictureSink::kFreeze.count()), static_cast<long long>(shown.freezeTime.count()));

  // Without a loss and a retransmission the picture checks below would prove nothing about
  // recovery.
  EXPECT_GT(relay["client"]["dropped"].asInt64(), 0) << "the relay lost nothing towards the client";
  EXPECT_GT(relay["client"]["retransmissions"].asInt64(), 0)
      << "the phone sent no retransmission towards the client through the relay";
  EXPECT_EQ(shown.badStamps, 0) << shown.badStamps << " of " << shown.pictures << " pictures shown had a broken stamp";
  EXPECT_EQ(shown.badReferences, 0) << shown.badReferences << " of " << shown.pictures
                                    << " pictures shown were not whole";
  EXPECT_EQ(shown.otherPhones, 0) << shown.otherPhones << " pictures shown were another phone's";
  // Looser than the sink's freeze mark: a gap of 1900 ms is printed as a freeze and still passes.
  EXPECT_LE(shown.longestGap.count(), 2000) << "the picture stood still for " << shown.longestGap.count() << " ms";
  // Comparing the product accepts either orientation, 720x1280 or 1280x720, of the last picture
  // shown.
  EXPECT_EQ(shown.width * shown.height, 720 * 1280) << "the client showed " << shown.width << "x" << shown.height;
}

}  // namespace
}  // namespace corvane::test
