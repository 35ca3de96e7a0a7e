// Feeds each input to webrtcbin through rtc::PeerConnection, as a remote
// offer that is then answered, as a re-offer after a first offer was
// answered, and as the remote answer to our offer. webrtcbin
// fails by aborting (g_assert, g_error, criticals made fatal here), so a
// crash is a description the validator must refuse. Run it where only
// loopback exists (unshare -n): a description may name any candidate.
#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "RemoteDescriptionTrial.h"

namespace {

// One factory for the whole run: a connection per input and role is made
// and closed on it.
struct Fixture {
  std::unique_ptr<rtc::PeerConnectionFactory> factory;
  std::unique_ptr<rtc::fuzz::RemoteDescriptionTrial> trial;

  static Fixture& get() {
    static Fixture fixture = [] {
      rtc::FactoryOptions options;
      options.name = "fuzz";
      options.iceLocalAddresses = {"127.0.0.1"};
      Fixture made;
      made.factory = rtc::PeerConnectionFactory::create(options);
      made.trial = std::make_unique<rtc::fuzz::RemoteDescriptionTrial>(*made.factory);
      return made;
    }();
    return fixture;
  }
};

void expectReported(const rtc::fuzz::RemoteDescriptionTrial::Outcome& outcome, const char* as) {
  if (outcome.reported) return;
  std::fprintf(stderr, "a description given as remote %s never reported back\n", as);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sdp(reinterpret_cast<const char*>(data), size);
  auto& trial = *Fixture::get().trial;
  expectReported(trial.asOffer(sdp), "offer");
  expectReported(trial.asReoffer(sdp), "re-offer");
  expectReported(trial.asAnswer(sdp), "answer");
  return 0;
}
