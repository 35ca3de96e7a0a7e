/*
 * Explains an ICE result from a single statistics report. OnStatsDelivered() hands the report to
 * ParseAndReportCandidatePairs(), which passes once over the candidate pairs, adding up STUN
 * traffic and picking the pair to describe. With a pick it writes timing, a diagnosis and the
 * candidate types; without one it writes the failure totals and local addresses.
 * ReportPerPairDetails() adds lines for the pairs that had traffic. The finished lines then go to
 * the observer and to the log, in order.
 */
#include "core/connection/ice_diagnostics.h"

#include <map>
#include <set>

#include "logger/log_utils.h"

namespace velksdk {

namespace {

std::string Text(const rtc::Stats& stats, const char* name, const std::string& fallback) {
  return stats.text(name).value_or(fallback);
}

// A missing number counts as zero, so the report lines cannot tell an absent counter from one that
// never moved.
int64_t Count(const rtc::Stats& stats, const char* name) {
  return static_cast<int64_t>(stats.number(name).value_or(0));
}

// A candidate may carry its address under either name; "ip" wins when both are present, and the
// result is empty when neither is.
std::string AddressOf(const rtc::Stats& candidate) {
  if (auto ip = candidate.text("ip")) return *ip;
  return candidate.text("address").value_or("");
}

// Values copied from one candidate pair. The round-trip times are in seconds, as the report gives
// them, and are turned into milliseconds only when printed.
struct ChosenPair {
  std::string local_id, remote_id, state;
  int64_t requests = 0, responses = 0;
  bool nominated = false;
  double current_rtt = 0, total_rtt = 0;
};

// The nomination is passed in because the caller has already checked the member's type.
ChosenPair Record(const rtc::Stats& pair, bool nominated) {
  ChosenPair chosen;
  chosen.local_id = Text(pair, "localCandidateId", "");
  chosen.remote_id = Text(pair, "remoteCandidateId", "");
  chosen.state = Text(pair, "state", "unknown");
  chosen.requests = Count(pair, "requestsSent");
  chosen.responses = Count(pair, "responsesReceived");
  chosen.nominated = nominated;
  chosen.current_rtt = pair.number("currentRoundTripTime").value_or(0.0);
  chosen.total_rtt = pair.number("totalRoundTripTime").value_or(0.0);
  return chosen;
}

// The pointers refer to entries of the report and must not outlive it.
std::vector<const rtc::Stats*> Candidates(const rtc::StatsReport& report) {
  std::vector<const rtc::Stats*> all;
  for (const auto& [id, stats] : report.all()) {
    if (stats.type == "local-candidate" || stats.type == "remote-candidate") all.push_back(&stats);
  }
  return all;
}

}  // namespace

IceDiagnosticsCallback::IceDiagnosticsCallback(int64_t costMs, const std::string& sessionId,
                                               std::weak_ptr<PeerConnectionObserver> observer,
                                               int pairChanges, int64_t gatheringMs,
                                               const std::string& candidates)
    : cost_(costMs),
      session_id_(sessionId),
      observer_(std::move(observer)),
      pair_changes_(pairChanges),
      gathering_(gatheringMs),
      candidates_(candidates) {}

void IceDiagnosticsCallback::ReportEvent(const std::string& text) const {
  if (auto observer = observer_.lock()) observer->ReportPeerEvent(text);
}

// A null report produces no lines at all. The session id is put in front of the logged text only;
// the observer gets the bare line.
void IceDiagnosticsCallback::OnStatsDelivered(
    const std::shared_ptr<const rtc::StatsReport>& report) {
  if (!report) return;
  for (const Line& line : ParseAndReportCandidatePairs(*report)) {
    ReportEvent(line.text);
    const std::string message = "[" + session_id_ + "] " + line.text;
    if (line.warning) {
      LogUtils::w("ICE_DIAG", message);
    } else {
      LogUtils::i("ICE_DIAG", message);
    }
  }
}

std::vector<IceDiagnosticsCallback::Line> IceDiagnosticsCallback::ParseAndReportCandidatePairs(
    const rtc::StatsReport& report) const {
  std::vector<Line> lines;
  std::map<std::string, std::string> localProtocols;
  // Maps candidate id to protocol, so that each pair below can be assigned to UDP or TCP through
  // its local candidate.
  for (const rtc::Stats* local : report.ofType("local-candidate")) {
    localProtocols[Text(*local, "id", local->id)] = Text(*local, "protocol", "");
  }
  int totalPairs = 0, failedPairs = 0;
  int64_t totalRequests = 0, totalResponses = 0, udpRequests = 0, udpResponses = 0;
  std::vector<PairDetail> details;
  bool haveSelected = false, haveFallback = false;
  ChosenPair selected, fallback;
  for (const auto& [id, pair] : report.all()) {
    if (pair.type != "candidate-pair") continue;
    const std::string state = Text(pair, "state", "unknown");
    const int64_t requests = Count(pair, "requestsSent");
    const int64_t responses = Count(pair, "responsesReceived");
    const std::string localId = Text(pair, "localCandidateId", "");
    // Both checks come before the read because at() throws on a missing member and std::get throws
    // when the variant holds another type.
    const bool nominated = pair.has("nominated") &&
                           std::holds_alternative<bool>(pair.members.at("nominated")) &&
                           std::get<bool>(pair.members.at("nominated"));
    ++totalPairs;
    totalRequests += requests;
    totalResponses += responses;
    if (state == "failed") ++failedPairs;
    // An id missing from the map yields an empty protocol, so a pair with an unknown local
    // candidate counts in the totals but not as UDP.
    if (localProtocols[localId] == "udp") {
      udpRequests += requests;
      udpResponses += responses;
    }
    // Pairs that never exchanged a check are counted above but left out of the details, which
    // keeps the output short.
    if (requests > 0 || responses > 0) {
      details.push_back({localId, Text(pair, "remoteCandidateId", ""), requests, responses, state});
    }
    // The first pair in report order that is nominated or has succeeded is kept.
    if (!haveSelected && (nominated || state == "succeeded")) {
      selected = Record(pair, nominated);
      haveSelected = true;
    }
    // An unfinished pair that has had at least one answer stands in, and is used only when no pair
    // was nominated or succeeded.
    if (!haveFallback && state == "in-progress" && responses > 0) {
      fallback = Record(pair, false);
      haveFallback = true;
    }
  }
  const std::string head = "[ICE_DIAG] cost=" + std::to_string(cost_) + "ms gathering=" +
                           std::to_string(gathering_) + "ms candidates=" + candidates_;
  if (haveSelected || haveFallback) {
    const ChosenPair& chosen = haveSelected ? selected : fallback;
    // The first request is the check itself and the rest count as repeats: 4 requests give 3, and
    // 0 or 1 give 0.
    const int64_t retrans = chosen.requests >= 2 ? chosen.requests - 1 : 0;
    const int64_t rtt = static_cast<int64_t>(chosen.current_rtt * 1000);
    // The total covers all answered checks, so 0.75 s over 3 responses gives 250 ms. Without
    // responses the result is 0, which avoids a division by zero.
    const int64_t avgRtt =
        chosen.responses > 0 ? static_cast<int64_t>(chosen.total_rtt / chosen.responses * 1000) : 0;
    const std::string nominatedText =
        chosen.nominated ? "true" : (chosen.state == "succeeded" ? "succeeded" : "pending");
    // The order of the tests matters. A TCP pair with unanswered UDP requests is blamed on UDP
    // whatever its timing. Next, fewer than two requests means nothing was repeated, so only the
    // cost decides: 1000 ms is "normal", 1001 ms is "slow_ice_no_retrans". With repeats the
    // current round trip decides: 3 requests at 50 ms give "first_check_lost", at 250 ms
    // "network_congestion".
    std::string diagnosis;
    if (localProtocols[chosen.local_id] == "tcp" && udpRequests >= 1 && udpResponses == 0) {
      diagnosis = "udp_blocked_fallback_tcp";
    } else if (chosen.requests < 2) {
      diagnosis = cost_ <= 1000 ? "normal" : "slow_ice_no_retrans";
    } else {
      diagnosis = rtt < 200 ? "first_check_lost" : "network_congestion";
    }
    // The log level follows the cost alone, so a 900 ms connection with repeated checks is still
    // logged as information.
    lines.push_back({cost_ > 1000,
                     head + " stun_req=" + std::to_string(chosen.requests) + " stun_resp=" +
                         std::to_string(chosen.responses) + " retrans=" + std::to_string(retrans) +
                         " rtt=" + std::to_string(rtt) + "ms avg_rtt=" + std::to_string(avgRtt) +
                         "ms pair_changes=" + std::to_string(pair_changes_) + " state=" +
                         chosen.state + " nominated=" + nominatedText + " udp_req=" +
                         std::to_string(udpRequests) + " udp_resp=" +
                         std::to_string(udpResponses) + " diagnosis=" + diagnosis});
    // An empty type means "not found yet". That is why a candidate without a type is stored as
    // "unknown": the first match then stays, and the loop can stop once both sides are filled.
    std::string localType, localProtocol = "unknown", remoteType, remoteProtocol = "unknown";
    for (const rtc::Stats* candidate : Candidates(report)) {
      const std::string id = Text(*candidate, "id", candidate->id);
      if (id == chosen.local_id && localType.empty()) {
        localType = Text(*candidate, "candidateType", "unknown");
        localProtocol = Text(*candidate, "protocol", "unknown");
      } else if (id == chosen.remote_id && remoteType.empty()) {
        remoteType = Text(*candidate, "candidateType", "unknown");
        remoteProtocol = Text(*candidate, "protocol", "unknown");
      }
      if (!localType.empty() && !remoteType.empty()) break;
    }
    // With one side found, the other is printed as "unknown/unknown"; with neither, the line is
    // left out.
    if (!localType.empty() || !remoteType.empty()) {
      lines.push_back({false, "[ICE_DIAG] local=" + (localType.empty() ? "unknown" : localType) +
                                  "/" + localProtocol + " remote=" +
                                  (remoteType.empty() ? "unknown" : remoteType) + "/" +
                                  remoteProtocol});
    }
    // A quick connection whose pairs were all answered needs no further detail; a single
    // unanswered pair or a cost above 1000 ms brings in the per-pair lines.
    bool unanswered = false;
    for (const auto& d : details) unanswered |= d.requests > 0 && d.responses == 0;
    if (unanswered || cost_ > 1000) {
      auto more = ReportPerPairDetails(report, details);
      lines.insert(lines.end(), more.begin(), more.end());
    }
    return lines;
  }
  // Reached when no pair was nominated, succeeded or was answered while in progress. The label
  // rests on the pairs alone, not on the ICE state that led to the report.
  lines.push_back({true, head + " total_pairs=" + std::to_string(totalPairs) + " failed_pairs=" +
                             std::to_string(failedPairs) + " total_stun_req=" +
                             std::to_string(totalRequests) + " total_stun_resp=" +
                             std::to_string(totalResponses) + " pair_changes=" +
                             std::to_string(pair_changes_) + " diagnosis=ice_failed"});
  // Each address is listed once, with the network type and protocol of its first candidate;
  // candidates without an address are skipped.
  std::string addresses;
  std::set<std::string> listed;
  for (const rtc::Stats* local : report.ofType("local-candidate")) {
    const std::string address = AddressOf(*local);
    if (address.empty() || !listed.insert(address).second) continue;
    addresses += " " + address + "/" + Text(*local, "networkType", "unknown") + "/" +
                 Text(*local, "protocol", "");
  }
  if (!addresses.empty()) lines.push_back({true, "[ICE_DIAG] local_candidates" + addresses});
  // Here the details are added regardless of cost.
  auto more = ReportPerPairDetails(report, details);
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

std::vector<IceDiagnosticsCallback::Line> IceDiagnosticsCallback::ReportPerPairDetails(
    const rtc::StatsReport& report, const std::vector<PairDetail>& pairs) const {
  std::vector<Line> lines;
  if (pairs.empty()) return lines;
  std::set<std::string> wanted;
  for (const auto& p : pairs) {
    wanted.insert(p.local_id);
    wanted.insert(p.remote_id);
  }
  // Only candidates that some listed pair refers to are described, and the search ends as soon as
  // all of them are found.
  std::map<std::string, std::string> described;
  for (const rtc::Stats* candidate : Candidates(report)) {
    const std::string id = Text(*candidate, "id", candidate->id);
    if (!wanted.count(id) || described.count(id)) continue;
    described[id] = AddressOf(*candidate) + ":" +
                    std::to_string(Count(*candidate, "port")) + "/" +
                    Text(*candidate, "protocol", "unknown") + "/" +
                    Text(*candidate, "candidateType", "unknown");
    if (described.size() == wanted.size()) break;
  }
  // A pair may name a candidate that the report does not contain, so the lookup needs a fallback
  // text.
  auto side = [&](const std::string& id) {
    auto found = described.find(id);
    return found == described.end() ? std::string("unknown") : found->second;
  };
  for (size_t i = 0; i < pairs.size(); ++i) {
    // Caps the output at ten pairs: 13 pairs give ten lines and then a warning that 3 more were
    // omitted.
    if (i == 10) {
      lines.push_back({true, "[ICE_DIAG] pair_detail (truncated, " +
                                 std::to_string(pairs.size() - 10) + " more pairs omitted)"});
      break;
    }
    const auto& p = pairs[i];
    lines.push_back({false, "[ICE_DIAG] pair_detail local=" + side(p.local_id) + " remote=" +
                                side(p.remote_id) + " stun_req=" + std::to_string(p.requests) +
                                " stun_resp=" + std::to_string(p.responses) + " state=" + p.state});
  }
  return lines;
}

}  // namespace velksdk
