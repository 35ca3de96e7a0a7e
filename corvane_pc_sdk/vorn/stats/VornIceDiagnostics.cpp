/*
 * Collects a JSON report of how far one connect round got. The note methods write candidate counts
 * and milestones, while observe stores a named snapshot of the connection states and may request
 * statistics. That reply arrives through a callback, which completes the entry stored earlier
 * under the same name. noteAnswer also keeps the remote addresses from the answer, so that
 * summarize can attribute candidate pairs to them. mutex_ guards report_ and targets_; it is not
 * recursive and is released before the statistics request runs.
 */
#include "VornIceDiagnostics.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include "rtc/DataChannel.h"

namespace corvane {
namespace {

// Limits the distinct addresses kept from an answer; candidates past the limit are still counted.
constexpr size_t kMaxTargets = 8;
constexpr uint64_t kCounterLimit = 9007199254740992ULL;  // 2^53: above it a double loses counts

// The table is indexed by the enum's numeric value, so its order must follow the enum; a value
// outside the table gives an empty text. The three functions below work the same way.
const char* iceName(rtc::IceConnectionState s) {
  static const char* const names[] = {"new", "checking", "connected", "completed", "failed", "disconnected", "closed"};
  const int i = static_cast<int>(s);
  return i >= 0 && i < 7 ? names[i] : "";
}
const char* peerName(rtc::PeerConnectionState s) {
  static const char* const names[] = {"new", "connecting", "connected", "disconnected", "failed", "closed"};
  const int i = static_cast<int>(s);
  return i >= 0 && i < 6 ? names[i] : "";
}
const char* gatheringName(rtc::IceGatheringState s) {
  static const char* const names[] = {"new", "gathering", "complete"};
  const int i = static_cast<int>(s);
  return i >= 0 && i < 3 ? names[i] : "";
}
const char* channelName(rtc::DataChannelState s) {
  static const char* const names[] = {"connecting", "open", "closing", "closed"};
  const int i = static_cast<int>(s);
  return i >= 0 && i < 4 ? names[i] : "";
}

// getline leaves the carriage return of a CRLF line in place, so a prefix followed by nothing but
// '\r' does not count as a candidate.
bool isCandidateLine(const std::string& line) {
  static const std::string prefix = "a=candidate:";
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  return std::any_of(line.begin() + static_cast<std::ptrdiff_t>(prefix.size()), line.end(),
                     [](char c) { return c != '\r'; });
}

// A counter below 2^53, read from its stored form.
std::optional<uint64_t> counter(const rtc::Stats& stats, const std::string& name) {
  // A missing, negative or non-numeric member gives nullopt, which callers treat as "not reported"
  // rather than as zero.
  auto it = stats.members.find(name);
  if (it == stats.members.end()) return std::nullopt;
  uint64_t value = 0;
  if (auto* u = std::get_if<uint64_t>(&it->second)) {
    value = *u;
  } else if (auto* i = std::get_if<int64_t>(&it->second)) {
    if (*i < 0) return std::nullopt;
    value = static_cast<uint64_t>(*i);
  } else if (auto* d = std::get_if<double>(&it->second)) {
    // Written as !(x >= 0) so that NaN is refused too. The upper bound has to be tested before the
    // cast, because converting an out-of-range double to an integer is undefined.
    if (!(*d >= 0) || *d >= static_cast<double>(kCounterLimit)) return std::nullopt;
    value = static_cast<uint64_t>(*d);
  } else {
    return std::nullopt;
  }
  if (value >= kCounterLimit) return std::nullopt;
  return value;
}

// An absent value leaves the key unwritten, which keeps "no pair reported this" distinct from a
// reported zero.
void addCounter(Json::Value& object, const char* key, std::optional<uint64_t> value) {
  if (!value) return;
  object[key] = Json::UInt64(object.get(key, Json::UInt64(0)).asUInt64() + *value);
}

// Keeps the sum together with the number of pairs that supplied it: pairs reporting 5 and 7 and a
// third without the counter give total 12, pairs 2. The return comes before summary[key], since
// that lookup would create the member.
void addTotal(Json::Value& summary, const char* key, std::optional<uint64_t> value) {
  if (!value) return;
  Json::Value& entry = summary[key];
  entry["total"] = Json::UInt64(entry.get("total", Json::UInt64(0)).asUInt64() + *value);
  entry["pairs"] = Json::UInt64(entry.get("pairs", Json::UInt64(0)).asUInt64() + 1);
}

}  // namespace

size_t VornIceDiagnostics::candidateLines(const std::string& sdp) {
  std::istringstream lines(sdp);
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) count += isCandidateLine(line) ? 1 : 0;
  return count;
}

// Addresses from the answer and from the statistics both pass through here, so equal endpoints
// compare equal as set and map keys. Host names give nullopt because inet_pton accepts literal
// addresses only.
std::optional<VornIceDiagnostics::MediaTarget> VornIceDiagnostics::mediaTarget(const std::string& address,
                                                                              const std::string& port,
                                                                              const std::string& transport) {
  // Digits only and at most five of them, so stoi can neither throw nor overflow; "00443" becomes
  // 443.
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) return std::nullopt;
  const int number = std::stoi(port);
  if (number < 1 || number > 65535) return std::nullopt;
  std::string protocol = transport;
  std::transform(protocol.begin(), protocol.end(), protocol.begin(), [](unsigned char c) { return std::tolower(c); });
  if (protocol != "udp" && protocol != "tcp") return std::nullopt;
  unsigned char bytes[16];
  char text[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
    // Converting the bytes back to text gives one spelling per address, whatever zeros or letter
    // case the input used.
    inet_ntop(AF_INET, bytes, text, sizeof text);
    return MediaTarget{std::string(text) + ":" + std::to_string(number), protocol};
  }
  if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
    inet_ntop(AF_INET6, bytes, text, sizeof text);
    return MediaTarget{"[" + std::string(text) + "]:" + std::to_string(number), protocol};
  }
  return std::nullopt;
}

void VornIceDiagnostics::noteOffer(const std::string& sdp) {
  const size_t count = candidateLines(sdp);
  std::lock_guard<std::mutex> lock(mutex_);
  report_["offer_candidates"] = Json::UInt64(count);
}

// The presence of "answer_candidates" also acts as a flag: refuses needs it for "at_close", and
// observe needs it to sample without a reason. Parsing is done on locals, then the count and
// targets are replaced under one lock.
void VornIceDiagnostics::noteAnswer(const std::string& sdp) {
  std::set<MediaTarget> targets;
  size_t count = 0;
  std::istringstream lines(sdp);
  std::string line;
  while (std::getline(lines, line)) {
    if (!isCandidateLine(line)) continue;
    ++count;
    if (targets.size() >= kMaxTargets) continue;
    std::istringstream words(line);
    std::vector<std::string> tokens;
    std::string token;
    while (words >> token) tokens.push_back(token);
    // Split at whitespace, token 2 is the transport, 4 the address and 5 the port; a shorter line
    // is counted but yields no target.
    if (tokens.size() < 6) continue;
    if (auto target = mediaTarget(tokens[4], tokens[5], tokens[2])) targets.insert(*target);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  report_["answer_candidates"] = Json::UInt64(count);
  targets_ = std::move(targets);
}

void VornIceDiagnostics::noteAnswerApplied(int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  report_["answer_applied_ms"] = Json::Int64(elapsed(nowMs));
}

// Connected and completed share one key and the first arrival is kept, so "connected_ms" is the
// earlier of the two. Other states except checking write nothing.
void VornIceDiagnostics::noteIceState(rtc::IceConnectionState state, int64_t nowMs) {
  const char* key = nullptr;
  if (state == rtc::IceConnectionState::kChecking) key = "checking_ms";
  if (state == rtc::IceConnectionState::kConnected || state == rtc::IceConnectionState::kCompleted) {
    key = "connected_ms";
  }
  if (!key) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!report_.isMember(key)) report_[key] = Json::Int64(elapsed(nowMs));
}

// The first observation under a name wins. Names share one object with the counts and milestones,
// so a name equal to one of those keys is refused as well. "at_close" also needs a noted answer
// and gives way to an earlier "transport_failure".
bool VornIceDiagnostics::refuses(const std::string& name) const {
  if (report_.isMember(name)) return true;
  return name == "at_close" && (!report_.isMember("answer_candidates") || report_.isMember("transport_failure"));
}

void VornIceDiagnostics::observe(const std::string& name, int64_t nowMs, const rtc::PeerConnection& peer,
                                 const rtc::DataChannel* channel, const char* reason, int64_t budgetMs, bool sample) {
  Snapshot states;
  states.ice = peer.iceConnectionState();
  states.peer = peer.connectionState();
  states.gathering = peer.iceGatheringState();
  if (channel) states.channel = channel->state();
  // The raw pointer is used only while the call below runs, because collect invokes the request
  // before it returns; the peer need not outlive this method on its account.
  rtc::PeerConnection* connection = const_cast<rtc::PeerConnection*>(&peer);
  observe(name, nowMs, states, reason, budgetMs, sample,
          [connection](rtc::StatsCallback done) { connection->getStats(std::move(done)); });
}

void VornIceDiagnostics::observe(const std::string& name, int64_t nowMs, const Snapshot& states, const char* reason,
                                 int64_t budgetMs, bool sample, StatsRequest request) {
  {
    // A refused name must not touch the milestones either, hence this check before noteIceState.
    // The lock ends with the block because noteIceState takes it again.
    std::lock_guard<std::mutex> lock(mutex_);
    if (refuses(name)) return;
  }
  const bool channelOpen = states.channel && *states.channel == rtc::DataChannelState::kOpen;
  if (name == "at_close" && channelOpen) return;
  // The milestone stays even when the reason check below drops the observation.
  noteIceState(states.ice, nowMs);

  Json::Value observation(Json::objectValue);
  observation["at_ms"] = Json::Int64(elapsed(nowMs));
  observation["ice_state"] = iceName(states.ice);
  observation["peer_state"] = peerName(states.peer);
  observation["gathering_state"] = gatheringName(states.gathering);
  if (states.channel) observation["data_channel_state"] = channelName(*states.channel);
  // The states decide over the caller's text: "peer_connection_failed" with ICE failed is stored
  // as "ice_failed". A failure reason that neither state confirms records nothing and leaves the
  // name free for a later call. Texts other than these three pass unchanged.
  if (reason) {
    std::string corrected = reason;
    const bool iceFailed = states.ice == rtc::IceConnectionState::kFailed;
    if (corrected == "ice_failed" || corrected == "peer_connection_failed") {
      if (iceFailed) {
        corrected = "ice_failed";
      } else if (states.peer == rtc::PeerConnectionState::kFailed) {
        corrected = "peer_connection_failed";
      } else {
        return;
      }
    } else if (corrected == "connect_timeout") {
      if (channelOpen) return;
      const bool connected =
          states.ice == rtc::IceConnectionState::kConnected || states.ice == rtc::IceConnectionState::kCompleted;
      // A timeout is named after the stage reached: with ICE connected or completed the data
      // channel was what remained, while states such as new or disconnected count as still
      // checking.
      corrected = iceFailed ? "ice_failed" : connected ? "data_channel_timeout" : "ice_checking_timeout";
    }
    observation["reason"] = corrected;
  }
  if (budgetMs > 0) observation["budget_ms"] = Json::Int64(budgetMs);

  std::set<MediaTarget> targets;
  bool startSample = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked again because another thread may have stored this name, or one that rules it out,
    // while the lock was free.
    if (refuses(name)) return;
    startSample = sample && request && (reason || report_.isMember("answer_candidates"));
    observation["stats_state"] = startSample ? "pending" : "not_sampled";
    // The entry must be stored before the request starts, since the callback fills in this same
    // entry.
    report_[name] = observation;
    if (startSample) targets = targets_;
  }
  // Called without the lock: a request that answers immediately would otherwise deadlock in the
  // callback.
  if (startSample) collect(name, request, std::move(targets));
}

void VornIceDiagnostics::collect(const std::string& name, const StatsRequest& request, std::set<MediaTarget> targets) {
  // A weak pointer lets the object go while a reply is outstanding; a late reply is then dropped.
  // The object must be owned by a shared_ptr, or this pointer is empty and the entry stays
  // "pending".
  std::weak_ptr<VornIceDiagnostics> weak = weak_from_this();
  request([weak, name, targets](std::shared_ptr<const rtc::StatsReport> stats) {
    auto self = weak.lock();
    if (!self) return;
    std::string dtls;
    Json::Value summary;
    // The summary is built from the captured targets before locking, so other threads do not wait
    // for it.
    if (stats) summary = summarize(*stats, targets, dtls);
    std::lock_guard<std::mutex> lock(self->mutex_);
    Json::Value& observation = self->report_[name];
    if (!stats) {
      observation["stats_state"] = "unavailable";
      return;
    }
    observation["stats_state"] = "collected";
    observation["stats"] = summary;
    if (!dtls.empty()) observation["dtls_state"] = dtls;
  });
}

Json::Value VornIceDiagnostics::summarize(const rtc::StatsReport& stats, const std::set<MediaTarget>& targets,
                                          std::string& dtlsState) {
  static const std::set<std::string> kPairStates = {"frozen", "waiting", "in-progress", "failed", "succeeded"};
  static const std::set<std::string> kDtlsStates = {"new", "connecting", "connected", "closed", "failed"};
  Json::Value summary(Json::objectValue);
  summary["local_candidates"] = Json::UInt64(stats.ofType("local-candidate").size());
  summary["remote_candidates"] = Json::UInt64(stats.ofType("remote-candidate").size());
  const auto pairs = stats.ofType("candidate-pair");
  summary["candidate_pairs"] = Json::UInt64(pairs.size());
  std::set<std::string> selected;
  std::set<std::string> dtls;
  for (const rtc::Stats* transport : stats.ofType("transport")) {
    // Sets hold the distinct values, so transports that share a selected pair count it once.
    if (auto id = transport->text("selectedCandidatePairId"); id && !id->empty()) selected.insert(*id);
    if (auto state = transport->text("dtlsState"); state && kDtlsStates.count(*state)) dtls.insert(*state);
  }
  Json::Value pairStates(Json::objectValue);
  uint64_t nominated = 0;
  uint64_t unattributed = 0;
  std::map<MediaTarget, Json::Value> perTarget;
  for (const rtc::Stats* pair : pairs) {
    // States outside the known list are skipped, so the "pair_states" figures can add up to less
    // than "candidate_pairs".
    if (auto state = pair->text("state"); state && kPairStates.count(*state)) {
      pairStates[*state] = Json::UInt64(pairStates.get(*state, Json::UInt64(0)).asUInt64() + 1);
    }
    auto flag = pair->members.find("nominated");
    if (flag != pair->members.end() && std::holds_alternative<bool>(flag->second) && std::get<bool>(flag->second)) {
      ++nominated;
    }
    const auto sent = counter(*pair, "requestsSent");
    const auto received = counter(*pair, "responsesReceived");
    addTotal(summary, "stun_requests_sent", sent);
    addTotal(summary, "stun_responses_received", received);
    addTotal(summary, "packets_discarded_on_send", counter(*pair, "packetsDiscardedOnSend"));

    // The pair names its remote candidate by id; the address is read there, with "ip" as the
    // fallback member. Any missing piece leaves the target empty.
    std::optional<MediaTarget> target;
    if (auto remoteId = pair->text("remoteCandidateId")) {
      const rtc::Stats* remote = stats.get(*remoteId);
      if (remote && remote->type == "remote-candidate") {
        auto address = remote->text("address");
        if (!address) address = remote->text("ip");
        const auto port = remote->number("port");
        const auto protocol = remote->text("protocol");
        if (address && port && protocol) {
          target = mediaTarget(*address, std::to_string(static_cast<int64_t>(*port)), *protocol);
        }
      }
    }
    // Counts pairs without a usable address as well as those whose address is not among the kept
    // targets, for example one past the limit. Their counters are already in the totals above.
    if (!target || !targets.count(*target)) {
      ++unattributed;
      continue;
    }
    Json::Value& entry = perTarget[*target];
    entry["candidate_pairs"] = Json::UInt64(entry.get("candidate_pairs", Json::UInt64(0)).asUInt64() + 1);
    addCounter(entry, "requests_sent", sent);
    addCounter(entry, "responses_received", received);
  }
  summary["pair_states"] = pairStates;
  summary["nominated_pairs"] = Json::UInt64(nominated);
  summary["selected_pairs"] = Json::UInt64(selected.size());
  if (!perTarget.empty()) {
    Json::Value list(Json::arrayValue);
    // The map is ordered by address text and then protocol, which fixes the order of the list.
    for (auto& [target, entry] : perTarget) {
      entry["addr"] = target.first;
      entry["protocol"] = target.second;
      list.append(entry);
    }
    summary["media_targets"] = list;
  }
  if (unattributed > 0) summary["unattributed_pairs"] = Json::UInt64(unattributed);
  // Reported only when the transports agree: two "connected" give "connected", but "connected" and
  // "failed" give an empty text, which collect omits.
  dtlsState = dtls.size() == 1 ? *dtls.begin() : std::string();
  return summary;
}

Json::Value VornIceDiagnostics::report() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return report_;
}

bool VornIceDiagnostics::samplesPending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only these three names are looked at; a pending sample under another name does not count.
  for (const char* name : {"first_frame_timeout", "transport_failure", "at_close"}) {
    if (report_.isMember(name) && report_[name]["stats_state"].asString() == "pending") return true;
  }
  return false;
}

}  // namespace corvane
