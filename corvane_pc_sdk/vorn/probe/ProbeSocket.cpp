/*
 * Measures the round trip to an edge node with a single STUN binding request over UDP. The caller
 * builds the credentials from the answer's fragment and passes them to roundTrip, which parses the
 * addresses, opens and connects the socket, sends the request and waits for one datagram. Any step
 * that fails returns 0 at once, and the destructor closes whatever socket was opened.
 */
#include "ProbeSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

#include "StunMessage.h"

namespace corvane::vornprobe {
namespace {

const char* const kUserPrefixVar = "VORN_EDGE_PROBE_USER_PREFIX";
const char* const kUserSuffixVar = "VORN_EDGE_PROBE_USER_SUFFIX";
const char* const kPasswordPrefixVar = "VORN_EDGE_PROBE_PASSWORD_PREFIX";
// The texts the edge nodes expect around the fragment (8, 6 and 16
// characters); the environment may name others, e.g. for a staging edge.
const char* const kUserPrefix = "vrnprobe";
const char* const kUserSuffix = "-rtt01";
const char* const kPasswordPrefix = "vorn-edge-probe/";

// "ip:port" or "[ipv6]:port" with a port above 0.
bool parseEndpoint(const std::string& text, sockaddr_storage& out, socklen_t& length) {
  std::string host;
  std::string port;
  if (!text.empty() && text[0] == '[') {
    // The closing bracket and the colon are searched for together, because the IPv6 address itself
    // contains colons.
    const size_t close = text.find("]:");
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  char* end = nullptr;
  const long number = std::strtol(port.c_str(), &end, 10);
  // strtol stops at the first character that is not a digit, so "80x" leaves end on the x and is
  // rejected. The range check keeps the cast to uint16_t below from cutting the number.
  if (port.empty() || *end != '\0' || number <= 0 || number > 65535) return false;
  std::memset(&out, 0, sizeof out);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
  // The host must be a numeric address; inet_pton does no name lookup, so a host name fails both
  // attempts.
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(number));
    length = sizeof(sockaddr_in);
    return true;
  }
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(number));
    length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

// Each draw supplies four bytes, lowest first, so a 12-byte transaction id takes three draws. The
// inner check stops early when count is not a multiple of four.
std::string randomBytes(size_t count) {
  std::random_device device("/dev/urandom");
  std::string out;
  while (out.size() < count) {
    const uint32_t value = device();
    for (int i = 0; i < 4 && out.size() < count; ++i) out += static_cast<char>(value >> (8 * i));
  }
  return out;
}

std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value && *value ? value : fallback;
}

}  // namespace

bool EdgeProbeCredentials::configured(const std::string& ufrag, EdgeProbeCredentials& out) {
  const std::string userPrefix = setting(kUserPrefixVar, kUserPrefix);
  const std::string userSuffix = setting(kUserSuffixVar, kUserSuffix);
  const std::string passwordPrefix = setting(kPasswordPrefixVar, kPasswordPrefix);
  // out is left untouched when there is no fragment, so callers must check the result before using
  // it.
  if (ufrag.empty()) return false;
  out.username = userPrefix + ufrag + userSuffix;
  out.password = passwordPrefix + ufrag;
  return true;
}

ProbeSocket::~ProbeSocket() {
  if (fd_ >= 0) close(fd_);
}

int64_t ProbeSocket::roundTrip(const std::string& remote, const std::string& local,
                               const EdgeProbeCredentials& credentials) {
  sockaddr_storage peer{};
  socklen_t peerLength = 0;
  if (!parseEndpoint(remote, peer, peerLength)) return 0;
  fd_ = socket(peer.ss_family, SOCK_DGRAM, 0);
  if (fd_ < 0) return 0;
  // Bounds the recv below to three seconds, so a lost datagram cannot hold the calling thread
  // forever.
  timeval timeout{3, 0};  // kReceiveTimeout
  if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) return 0;
  if (!local.empty()) {
    sockaddr_storage own{};
    socklen_t ownLength = 0;
    const bool v6 = local.find(':') != std::string::npos;
    // parseEndpoint rejects port 0, so a bare local address gets port 1 just to pass the parser. A
    // local address of the other family than the peer's ends the probe here, since one socket
    // cannot serve both.
    if (!parseEndpoint(v6 ? "[" + local + "]:1" : local + ":1", own, ownLength) || own.ss_family != peer.ss_family) {
      return 0;
    }
    // Port 0 lets the system choose a free port at bind.
    reinterpret_cast<sockaddr_in*>(&own)->sin_port = 0;  // same offset in both families
    if (bind(fd_, reinterpret_cast<sockaddr*>(&own), ownLength) != 0) return 0;
  }
  // Connecting a UDP socket sends nothing; it fixes the peer, so send needs no address and
  // datagrams from other senders are not delivered to recv.
  if (connect(fd_, reinterpret_cast<sockaddr*>(&peer), peerLength) != 0) return 0;

  const std::string transaction = randomBytes(stun::kTransactionIdSize);
  const std::string request = stun::bindingRequest(transaction, credentials.username, credentials.password, 1);
  if (request.empty()) return 0;
  // The clock starts after the request is built, so the random draws and the HMAC do not count
  // towards the round trip.
  const auto start = std::chrono::steady_clock::now();
  if (send(fd_, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return 0;
  char buffer[256];
  const ssize_t received = recv(fd_, buffer, sizeof buffer, 0);
  const auto end = std::chrono::steady_clock::now();
  // The cast to a signed type matters: recv returns -1 on timeout or error, which would compare as
  // a huge value if converted to size_t. A datagram longer than the buffer is cut to 256 bytes and
  // then fails the length check in verify.
  if (received < static_cast<ssize_t>(stun::kHeaderSize)) return 0;
  if (!stun::isBindingSuccessFor(std::string(buffer, static_cast<size_t>(received)), transaction,
                                 credentials.password)) {
    return 0;
  }
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
  // A reply in under a millisecond counts as 1, because 0 means failure to the caller.
  return ms < 1 ? 1 : ms;
}

}  // namespace corvane::vornprobe
