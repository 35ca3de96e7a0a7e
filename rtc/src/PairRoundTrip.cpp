/*
 * Measures the round trip on the ICE pair in use by sending STUN checks from a UDP socket of its
 * own beside webrtcbin's. Each call to measure() finds the selected pair in the report, rebinds
 * the socket if the path changed or else reads the answers that have come in, writes the figures
 * into that pair, and sends the next check last. Nothing waits for an answer, so a check sent in
 * one call can show up in the figures of a later one at the earliest. The list of unanswered
 * checks, oldest first, links sending to reading.
 */
#include "PairRoundTrip.h"

#include <agent.h>
#include <arpa/inet.h>
#include <gst/gst.h>
#include <netdb.h>
#include <stun/usages/ice.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>

namespace rtc {
namespace {

constexpr size_t kKeptChecks = 8;  // a check older than the last few answers nothing useful
// A check waits this long for its answer before the next leaves: however often
// the statistics are asked for, the peer gets a few checks a second at most.
constexpr int64_t kCheckSpacingNs = 1000000000;

// Wall-clock time, because the kernel's SO_TIMESTAMPNS arrival stamps use that clock and the two
// are subtracted.
int64_t realtimeNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The value of the first "a=<name>:" line.
std::string attribute(const std::string& sdp, const std::string& name) {
  const std::string key = "a=" + name + ":";
  // The key must open the text or follow a newline, so the same characters in the middle of a line
  // do not match.
  size_t at = sdp.compare(0, key.size(), key) == 0 ? 0 : sdp.find("\n" + key);
  if (at == std::string::npos) return {};
  if (at > 0) ++at;
  const size_t start = at + key.size();
  const size_t end = sdp.find_first_of("\r\n", start);
  return sdp.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::optional<sockaddr_storage> socketAddress(const std::string& address, int port, socklen_t* length) {
  addrinfo hints{};
  // Numeric addresses only: a host name fails here instead of starting a DNS lookup that could
  // block the caller.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return std::nullopt;
  sockaddr_storage result{};
  std::memcpy(&result, found->ai_addr, found->ai_addrlen);
  *length = found->ai_addrlen;
  freeaddrinfo(found);
  return result;
}

std::string addressOf(const Stats& candidate) {
  auto address = candidate.text("address");
  if (!address || address->empty()) address = candidate.text("ip");
  return address.value_or("");
}

// The pair the transport uses, unless it runs through a TURN relay or over TCP:
// a socket beside ours on that address reaches the peer too. (A reflexive
// address behind a NAT is not ours to bind, and that pair goes unmeasured.)
Stats* selectedPair(StatsReport& report, std::string* local, std::string* remote, int* remotePort) {
  for (const Stats* transport : report.ofType("transport")) {
    auto id = transport->text("selectedCandidatePairId");
    Stats* pair = id ? report.find(*id) : nullptr;
    if (!pair) continue;
    auto localId = pair->text("localCandidateId");
    auto remoteId = pair->text("remoteCandidateId");
    const Stats* ours = localId ? report.get(*localId) : nullptr;
    const Stats* theirs = remoteId ? report.get(*remoteId) : nullptr;
    // The first transport whose pair is found decides: a pair that does not qualify ends the
    // search. A missing candidateType counts as "host".
    if (!ours || !theirs || ours->text("candidateType").value_or("host") == "relay") return nullptr;
    if (theirs->text("protocol").value_or("udp") != "udp") return nullptr;
    *local = addressOf(*ours);
    *remote = addressOf(*theirs);
    *remotePort = static_cast<int>(theirs->number("port").value_or(0));
    // The out parameters are already written when this returns null, so callers must look at the
    // result first.
    return local->empty() || remote->empty() || *remotePort <= 0 ? nullptr : pair;
  }
  return nullptr;
}

// The role our ICE agent plays: a check in the other role would start a role conflict.
bool controlling(GstElement* webrtcbin) {
  GObject* ice = nullptr;
  g_object_get(webrtcbin, "ice-agent", &ice, nullptr);
  if (!ice) return false;
  gboolean result = FALSE;
  NiceAgent* agent = nullptr;
  // Asking for a property that does not exist would log a GLib warning, so the class is checked
  // first. Both objects come back with a reference that is released below.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) g_object_get(ice, "agent", &agent, nullptr);
  if (agent) {
    g_object_get(agent, "controlling-mode", &result, nullptr);
    g_object_unref(agent);
  }
  g_object_unref(ice);
  return result;
}

}  // namespace

PairRoundTrip::PairRoundTrip() = default;

PairRoundTrip::~PairRoundTrip() {
  stop();
}

void PairRoundTrip::stop() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  sent_.clear();
}

// Port 0 lets the kernel pick a free port next to the one ICE holds. On failure socket_ stays -1,
// which makes the next measure() try again.
bool PairRoundTrip::bindTo(const Path& path) {
  stop();
  path_ = path;
  socklen_t length = 0;
  auto local = socketAddress(path.localAddress, 0, &length);
  if (!local) return false;
  socket_ = socket(local->ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int on = 1;
  // Timestamps are switched on before bind(), so no datagram can arrive unstamped; readAnswers()
  // drops those without a stamp.
  if (socket_ < 0 || setsockopt(socket_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
      bind(socket_, reinterpret_cast<sockaddr*>(&*local), length) != 0) {
    stop();
    return false;
  }
  return true;
}

void PairRoundTrip::readAnswers() {
  uint8_t buffer[1500];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  for (;;) {
    iovec part{buffer, sizeof buffer};
    // Built anew for each datagram, since recvmsg() overwrites msg_controllen with the length it
    // used.
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = recvmsg(socket_, &message, MSG_DONTWAIT);
    // An empty queue ends the loop here, as does any other socket error.
    if (length < 0) return;
    int64_t arrivedNs = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
      arrivedNs = static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
    }
    StunMessage answer;
    // Answers only, checked against the checks we sent and their key; the
    // peer's own checks to this socket go unanswered.
    if (!agent_ || arrivedNs == 0 ||
        stun_agent_validate(agent_.get(), &answer, buffer, static_cast<size_t>(length), nullptr, nullptr) !=
            STUN_VALIDATION_SUCCESS ||
        stun_message_get_class(&answer) == STUN_REQUEST || stun_message_get_class(&answer) == STUN_INDICATION)
      continue;
    StunTransactionId id;
    stun_message_id(&answer, id);
    auto check = std::find_if(sent_.begin(), sent_.end(),
                              [&](const Sent& s) { return std::memcmp(s.id, id, sizeof s.id) == 0; });
    // The wall clock can be set back between sending and arrival; such an answer would give a
    // negative time and is skipped.
    if (check == sent_.end() || arrivedNs < check->atNs) continue;
    latestSec_ = static_cast<double>(arrivedNs - check->atNs) / 1e9;
    totalSec_ += latestSec_;
    ++answers_;
    // Drops the answered check and all older ones: with A, B and C waiting, an answer to B leaves
    // only C, and a late answer to A no longer counts.
    sent_.erase(sent_.begin(), check + 1);
  }
}

void PairRoundTrip::send(GstElement* webrtcbin, const std::string& localSdp, const std::string& remoteSdp) {
  // Only an unanswered check holds back the next one; with the list empty a check leaves at once.
  if (!sent_.empty() && realtimeNs() - sent_.back().atNs < kCheckSpacingNs) return;
  // ICE puts the receiver's fragment first: peer "abcd" and ours "wxyz" give "abcd:wxyz". The key
  // is the peer's password too.
  const std::string username = attribute(remoteSdp, "ice-ufrag") + ":" + attribute(localSdp, "ice-ufrag");
  const std::string key = attribute(remoteSdp, "ice-pwd");
  if (username.size() < 3 || key.empty()) return;
  // A new peer password, as after an ICE restart, needs a fresh agent. That agent knows none of
  // the earlier transaction ids, so the waiting checks are forgotten with it.
  if (!agent_ || key != key_) {
    agent_ = std::make_unique<StunAgent>();
    stun_agent_init(agent_.get(), STUN_ALL_KNOWN_ATTRIBUTES, STUN_COMPATIBILITY_RFC5389,
                    StunAgentUsageFlags(STUN_AGENT_USAGE_SHORT_TERM_CREDENTIALS | STUN_AGENT_USAGE_USE_FINGERPRINT));
    key_ = key;
    sent_.clear();
  }
  std::random_device random;
  const uint64_t tieBreaker = (static_cast<uint64_t>(random()) << 32) | random();
  // A peer-reflexive host priority, as a check from a new port would carry.
  const uint32_t priority = (110u << 24) | (65535u << 8) | 255u;
  uint8_t buffer[STUN_MAX_MESSAGE_SIZE_IPV4];
  StunMessage check;
  // The key is passed from key_, not the local copy, because libnice's agent keeps a pointer to it
  // for validating the answer. The false means the check does not nominate the pair.
  const size_t length = stun_usage_ice_conncheck_create(
      agent_.get(), &check, buffer, sizeof buffer, reinterpret_cast<const uint8_t*>(username.data()), username.size(),
      reinterpret_cast<const uint8_t*>(key_.data()), key_.size(), false, controlling(webrtcbin), priority, tieBreaker,
      nullptr, STUN_USAGE_ICE_COMPATIBILITY_RFC5245);
  socklen_t toLength = 0;
  auto to = socketAddress(path_.remoteAddress, path_.remotePort, &toLength);
  if (length == 0 || !to) return;
  Sent sent{};
  stun_message_id(&check, sent.id);
  // Taken just before sendto(), so the time spent building the check is not part of the round
  // trip.
  sent.atNs = realtimeNs();
  if (sendto(socket_, buffer, length, 0, reinterpret_cast<sockaddr*>(&*to), toLength) != static_cast<ssize_t>(length))
    return;
  sent_.push_back(sent);
  ++checks_;
  while (sent_.size() > kKeptChecks) sent_.pop_front();
}

void PairRoundTrip::measure(StatsReport& report, GstElement* webrtcbin, const std::string& localSdp,
                            const std::string& remoteSdp) {
  Path path;
  Stats* pair = selectedPair(report, &path.localAddress, &path.remoteAddress, &path.remotePort);
  if (!pair) return;
  if (socket_ < 0 || !(path == path_)) {
    if (!bindTo(path)) return;
  } else {
    readAnswers();
  }
  // Until a first answer arrives the pair keeps whatever figures the report already had.
  if (answers_ > 0) {
    pair->members["currentRoundTripTime"] = latestSec_;
    pair->members["totalRoundTripTime"] = totalSec_;
    pair->members["responsesReceived"] = answers_;
  }
  // Counts the checks of earlier calls; the one sent below appears in the next report.
  if (checks_ > 0) pair->members["requestsSent"] = checks_;
  send(webrtcbin, localSdp, remoteSdp);
}

}  // namespace rtc
