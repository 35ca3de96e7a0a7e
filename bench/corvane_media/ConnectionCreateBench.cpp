// Creating 50 Vorn connections (the time is per 50), and
// whether the connections share one DTLS certificate (same fingerprint).
#include <benchmark/benchmark.h>

#include <future>
#include <regex>
#include <set>

#include "core/media/WebrtcEngine.h"

using namespace corvane;

namespace {

// Returns the first a=fingerprint line of a fresh offer, or an empty string if the offer has none.
// The transceiver gives the offer a media section, and get() blocks until the callback delivers
// the SDP.
std::string fingerprintOf(rtc::PeerConnection& pc) {
  rtc::RtpCodec vp8;
  vp8.name = "VP8";
  pc.addTransceiver(rtc::MediaKind::kVideo, {rtc::Direction::kRecvOnly, {vp8}});
  auto done = std::make_shared<std::promise<std::string>>();
  auto result = done->get_future();
  pc.createOffer([done](const rtc::RtcError&, const rtc::SessionDescription& offer) { done->set_value(offer.sdp); });
  std::smatch match;
  std::string sdp = result.get();
  return std::regex_search(sdp, match, std::regex("a=fingerprint:[^\r\n]+")) ? match.str() : std::string();
}

void CreateFiftyVornConnections(benchmark::State& state) {
  // The final 0 keeps a value already set in the environment.
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  WebrtcEngine* engine = WebrtcEngine::getInstance();
  rtc::PeerConnectionObserver observer;
  std::set<std::string> fingerprints;
  for (auto _ : state) {
    std::vector<std::shared_ptr<rtc::PeerConnection>> connections;
    for (int i = 0; i < 50; ++i) connections.push_back(engine->createPeerConnection({}, &observer, true));
    state.PauseTiming();
    // Making offers is not part of creation, so it runs with the clock stopped, on three
    // connections per iteration. The set outlives the iterations: five of them collect up to 15
    // fingerprints, and equal ones collapse to a single entry.
    for (int i = 0; i < 3; ++i)
      if (connections[i]) fingerprints.insert(fingerprintOf(*connections[i]));
    for (auto& pc : connections)
      if (pc) pc->close();
    state.ResumeTiming();
  }
  state.counters["distinct_certificates"] = static_cast<double>(fingerprints.size());
}
BENCHMARK(CreateFiftyVornConnections)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
