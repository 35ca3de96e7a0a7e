// Feeds each input to webrtcbin through rtc::PeerConnection, as a remote
// offer that is then answered, as a re-offer after a first offer was
// answered, and as the remote answer to our offer. webrtcbin
// fails by aborting (g_assert, g_error, criticals made fatal here), so a
// crash is a description the validator must refuse. A description may name
// any candidate, so as root it runs where only loopback exists: started
// elsewhere, it starts itself again in a network namespace of its own.
#include <glib.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RemoteDescriptionTrial.h"
#include "SdpLineMutator.h"

// libFuzzer's own mutation; absent in the corpus replay, which never mutates.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize) __attribute__((weak));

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

// RTC_FUZZ_LOG=1 says what each step gave, for looking into one input.
void expectReported(const rtc::fuzz::RemoteDescriptionTrial::Outcome& outcome, const char* as) {
  if (std::getenv("RTC_FUZZ_LOG"))
    std::fprintf(stderr, "as %s: remote \"%s\", answer \"%s\"\n", as, outcome.remote.message.c_str(),
                 outcome.followUp.message.c_str());
  if (outcome.reported) return;
  std::fprintf(stderr, "a description given as remote %s never reported back\n", as);
  std::abort();
}

bool onlyLoopback() {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return false;
  bool only = true;
  for (ifaddrs* one = all; one; one = one->ifa_next)
    if (one->ifa_addr && (one->ifa_flags & IFF_UP) && !(one->ifa_flags & IFF_LOOPBACK)) only = false;
  freeifaddrs(all);
  return only;
}

// Runs the same command again inside "unshare -n" with loopback up; returns only when that fails.
void restartWithOnlyLoopback(int argc, char** argv) {
  std::vector<char*> command = {const_cast<char*>("unshare"), const_cast<char*>("-n"), const_cast<char*>("sh"),
                                const_cast<char*>("-c"),
                                const_cast<char*>("ip link set lo up && exec \"$0\" \"$@\"")};
  command.insert(command.end(), argv, argv + argc);
  command.push_back(nullptr);
  setenv("ORVO_FUZZ_LOOPBACK_ONLY", "1", 1);
  execvp(command[0], command.data());
}

// A fatal critical ends in SIGTRAP, which libFuzzer does not catch: it
// becomes an abort, so the input is kept.
void abortOnTrap(int) { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::signal(SIGTRAP, abortOnTrap);
  // Without root there is no namespace to have: the agent's sockets are
  // bound to 127.0.0.1 all the same, as in the other WebRTC tests.
  if (!onlyLoopback() && geteuid() == 0) {
    if (!std::getenv("ORVO_FUZZ_LOOPBACK_ONLY")) restartWithOnlyLoopback(*argc, *argv);
    std::fprintf(stderr, "this target sends to the candidates its inputs name: run it inside unshare -n\n");
    std::exit(1);
  }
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

// Half the mutations by whole lines, the others libFuzzer's own.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  if (seed % 2 == 0) {
    const std::string out =
        rtc::fuzz::SdpLineMutator(seed).mutate(std::string(reinterpret_cast<const char*>(data), size));
    if (!out.empty() && out.size() <= maxSize) {
      std::copy(out.begin(), out.end(), data);
      return out.size();
    }
  }
  return LLVMFuzzerMutate ? LLVMFuzzerMutate(data, size, maxSize) : size;
}
