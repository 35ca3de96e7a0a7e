// A frame on the Vorn control data channel, as a media leg and a data-room leg
// take it from the channel. The phone's camera and microphone requests are
// refused by the setting, so no capture starts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "client/vorn/VornRtcClient.h"
#include "core/engine/ConfigUtil.h"
#include "rtc/DataChannel.h"
#include "support/QuietSessionObserver.h"
#include "vorn/VornMessages.h"

namespace {

constexpr const char* kPad = "EMU0001";

std::shared_ptr<corvane::VornRtcClient> makeLeg(bool dataOnly, corvane::SessionObserver* observer) {
  corvane::PhoneConfig config;
  config.padCode = kPad;
  auto leg = std::make_shared<corvane::VornRtcClient>(config, dataOnly);
  leg->initCallbackContext();
  leg->setSessionObserver(observer);
  return leg;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corvane::ConfigUtil::instance()->setPhoneCaptureAllowed(false, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtc::DataBuffer buffer;
  buffer.data.assign(reinterpret_cast<const char*>(data), size);
  std::string kind, payload, from;
  corvane::VornParseInbound(buffer.data, kind, payload, from);

  orvo::fuzz::QuietSessionObserver observer;
  makeLeg(false, &observer)->onMessage(buffer);
  makeLeg(true, &observer)->onMessage(buffer);
  return 0;
}
