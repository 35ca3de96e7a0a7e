/*
 * Keeps a round-trip figure for the edge node of the current round, refreshed by probes on the
 * worker pool. setAnswer starts a round by reading from the answer SDP whether probing is
 * requested and with which fragment. sample then starts a probe when one is due and returns the
 * last known value without waiting; latest and playbackRtt just read. mutex_ guards the round's
 * state, while the result travels through a shared atomic that the probe task holds weakly.
 */
#include "VornEdgeRtt.h"

#include <chrono>
#include <sstream>

#include "ProbePool.h"
#include "ProbeSocket.h"

namespace corvane {
namespace {

constexpr int64_t kHoldOffNs = 30'000'000'000;

int64_t steadyNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Accepts a foundation of "edge", at least one digit and then a space: "a=candidate:edge12 1"
// passes, "a=candidate:edge 1" does not.
bool isEdgeCandidate(const std::string& line) {
  static const std::string prefix = "a=candidate:edge";
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  size_t at = prefix.size();
  const size_t digits = at;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  return at > digits && at < line.size() && line[at] == ' ';
}

bool isIceChars(const std::string& text) {
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

vornprobe::ProbePool& VornEdgeRtt::pool() const { return pool_ ? *pool_ : vornprobe::ProbePool::instance(); }

void VornEdgeRtt::setAnswer(uint64_t round, const std::string& answerSdp) {
  bool edge = false;
  bool requested = false;
  std::string ufrag;
  std::istringstream lines(answerSdp);
  std::string line;
  while (std::getline(lines, line)) {
    // SDP lines end in CR LF and getline strips just the LF; a leftover CR would break the exact
    // comparison below and end up in the fragment.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    edge = edge || isEdgeCandidate(line);
    requested = requested || line == "a=x-rtc-edge-rtt:1";
    static const std::string ufragPrefix = "a=ice-ufrag:";
    if (ufrag.empty() && line.size() > ufragPrefix.size() && line.compare(0, ufragPrefix.size(), ufragPrefix) == 0) {
      ufrag = line.substr(ufragPrefix.size());
    }
  }
  // An unusable fragment is stored as empty, which makes sample return 0 without probing.
  const bool usable = requested && ufrag.size() >= 4 && ufrag.size() <= 100 && isIceChars(ufrag);
  std::lock_guard<std::mutex> lock(mutex_);
  round_ = round;
  edgeCandidates_ = edge;
  ufrag_ = usable ? ufrag : std::string();
  probedRemote_.clear();
  probedLocal_.clear();
  // Dropping the holder also cuts off probes of the previous round: their weak pointer expires and
  // their result is discarded.
  latest_.reset();
  nextProbeNs_ = 0;
}

int64_t VornEdgeRtt::sample(uint64_t round, const std::string& remote, const std::string& local, Callback done) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (round != round_ || ufrag_.empty()) return 0;
  // A changed address pair is a new path, so the old value is dropped and a probe is due at once
  // instead of after the hold-off.
  if (remote != probedRemote_ || local != probedLocal_) {
    probedRemote_ = remote;
    probedLocal_ = local;
    latest_.reset();
    nextProbeNs_ = 0;
  }
  if (probedRemote_.empty()) return 0;
  if (!latest_) latest_ = std::make_shared<std::atomic<int64_t>>(0);
  const int64_t now = steadyNs();
  if (now >= nextProbeNs_) {
    std::weak_ptr<std::atomic<int64_t>> holder = latest_;
    // The task captures copies and does not take mutex_, so a slow probe blocks no caller here.
    // done runs on a pool thread.
    const bool accepted = pool().offer([ufrag = ufrag_, remote, local, holder, done] {
      // The path may have changed while the task waited in the queue; then nothing is sent.
      if (holder.expired()) return;
      vornprobe::EdgeProbeCredentials credentials;
      if (!vornprobe::EdgeProbeCredentials::configured(ufrag, credentials)) return;
      vornprobe::ProbeSocket socket;
      const int64_t rtt = socket.roundTrip(remote, local, credentials);
      if (rtt <= 0) return;
      if (auto value = holder.lock()) {
        value->store(rtt);
        if (done) done(rtt);
      }
    });
    // A refused task leaves the time unchanged, so the next call tries again instead of waiting
    // out the 30 seconds.
    if (accepted) nextProbeNs_ = now + kHoldOffNs;
  }
  // This is 0 until the first probe of the path succeeds; later failures keep the earlier value.
  return latest_->load();
}

int64_t VornEdgeRtt::latest(uint64_t round) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return round == round_ && latest_ ? latest_->load() : 0;
}

std::optional<int64_t> VornEdgeRtt::playbackRtt(uint64_t round, int64_t fallbackMs, const std::string& remote,
                                                const std::string& local) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (round != round_) return std::nullopt;
  if (remote == probedRemote_ && local == probedLocal_ && latest_ && latest_->load() > 0) return latest_->load();
  // The fallback applies only when the answer had no edge candidates. With them and no measurement
  // for this path, the result is empty, meaning not known, rather than 0.
  if (!edgeCandidates_) return fallbackMs > 0 ? fallbackMs : 0;
  return std::nullopt;
}

}  // namespace corvane
