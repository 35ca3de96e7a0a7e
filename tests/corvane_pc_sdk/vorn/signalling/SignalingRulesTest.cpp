/*
 * Checks the pure rules of VornSignaling: how session URLs are encoded and put together, which
 * failed creates may be retried, how long a Retry-After value asks to wait, what the connect
 * diagnostics contain and how a pending close report is replaced. Inputs go straight into the
 * functions and the results are compared with literals, so no server, thread or clock is involved.
 * The larger tests walk a table of cases and print the case on failure, where the table holds
 * values that would be hard to tell apart.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "VornSignaling.h"
#include "WireTestSupport.h"

namespace {

using namespace corvane;

TEST(VornSignalingUrl, PercentEncodesAllButUnreserved) {
  EXPECT_EQ(VornSignaling::urlEncode("a b/\xc3\xa4"), "a%20b%2F%C3%A4");
  EXPECT_EQ(VornSignaling::urlEncode("A-z_0.9~"), "A-z_0.9~");
  // The explicit length of 2 keeps the leading NUL in the string. Built from the bare literal, the
  // string would end at the NUL and be empty, and the NUL byte would go untested.
  EXPECT_EQ(VornSignaling::urlEncode(std::string("\0?", 2)), "%00%3F");
}

TEST(VornSignalingUrl, SessionQuery) {
  struct Case {
    const char* tracks;
    const char* client;
    const char* viewing;
    bool reconnect;
    const char* expected;
  };
  // An empty client or viewing session drops its parameter, while tracks stays in the query even
  // when empty. The reconnect flag picks between initial and reconnect for connection_attempt.
  const Case cases[] = {
      {"big:recv,small:recv:off", "", "", false, "tracks=big%3Arecv%2Csmall%3Arecv%3Aoff&connection_attempt=initial"},
      {"", "orvo-pc/1.0", "v 1", true, "tracks=&client=orvo-pc%2F1.0&viewing_session_id=v%201&connection_attempt=reconnect"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VornSignaling::sessionQuery(c.tracks, c.client, c.viewing, c.reconnect), c.expected);
  }
  VornSignaling::SessionRequest request;
  request.baseUrl = "https://v";
  request.room = "r/1";
  request.uid = "u 2";
  request.tracks = "big:recv";
  // Room and uid are each encoded as one path segment, so the slash in r/1 becomes %2F and cannot
  // add a segment to the path.
  EXPECT_EQ(VornSignaling::sessionUrl(request),
            "https://v/session/r%2F1/u%202?tracks=big%3Arecv&connection_attempt=initial");
}

TEST(VornSignalingRejection, Classification) {
  struct Case {
    int status;
    std::string body;
    bool plain;
    bool expected;
  };
  // Twenty balanced brackets form well-formed JSON that holds no error name, so the answer must be
  // no even where plain text is accepted.
  const std::string deep = std::string(20, '[') + std::string(20, ']');
  // A create is retried when the status, the error name and the body form all fit. An explicit
  // false in retryable overrules a known name, but a value that is not a boolean, such as "no", is
  // ignored. Plain text counts when the plain flag is set, and must match exactly: a trailing
  // space is enough to refuse it. The transport text needs something after its colon. The same
  // known names under 500 or 200 are refused.
  const Case cases[] = {
      {429, R"({"error":"control_queue_full"})", false, true},
      {503, R"({"error":"route_changed","retryable":true})", false, true},
      {429, R"({"error":"control_queue_full","retryable":false})", false, false},
      {429, R"({"error":"control_queue_full","retryable":"no"})", false, true},
      {503, R"({"error":"something_else"})", false, false},
      {503, R"({"error":5})", false, false},
      {503, R"(["control_deadline"])", false, false},
      {429, "control_queue_full", false, false},
      {429, "control_queue_full", true, true},
      {503, "ingress_bytes", true, true},
      {503, "generation_admission_expired", true, true},
      {503, "ingress_bytes ", true, false},
      {503, deep, true, false},
      {502, "transport unreachable: 10.0.0.1:443", true, true},
      {502, "transport unreachable: 10.0.0.1:443", false, false},
      {502, "transport unreachable:", true, false},
      {500, R"({"error":"control_queue_full"})", true, false},
      {500, "control_queue_full", true, false},
      {200, R"({"error":"control_queue_full"})", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VornSignaling::retryableCreateRejection(c.status, c.body, c.plain), c.expected)
        << c.status << " " << c.body << " plain=" << c.plain;
  }
}

TEST(VornSignalingRetryAfter, SecondsAndDatesUpToADay) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
  const int64_t wall = 784111777000;  // Sun, 06 Nov 1994 08:49:37 GMT
  struct Case {
    std::string retryAfter;
    int64_t wallMs;
    int64_t delayMs;
  };
  // Missing or unreadable values fall back to 1000 ms, and results stay between 0 and one day,
  // 86,400,000 ms. A date gives its distance from wallMs in whole seconds: 08:49:47 is 10,000 ms
  // after wall, but from wall + 500 the 9,500 ms left become 9,000. The kMin and kMax rows are
  // there because a plain subtraction would overflow int64 for some of them.
  const Case cases[] = {
      {"", wall, 1000},
      {"not a date", wall, 1000},
      {"2.5", wall, 2500},
      {"1e300", wall, 86'400'000},
      {"Sun, 06 Nov 1994 08:49:47 GMT", wall, 10'000},
      {"Sun, 06 Nov 1994 08:49:47 GMT", wall + 500, 9'000},
      {"Sun, 06 Nov 1994 08:49:27 GMT", wall, 0},
      {"Fri, 31 Dec 9999 23:59:59 GMT", wall, 86'400'000},
      // Past year 292,278,994 a date has no int64 milliseconds.
      {"Sun, 06 Nov 292278995 08:49:37 GMT", wall, 86'400'000},
      {"Tue, 01 Jan 2147483647 00:00:00 GMT", wall, 86'400'000},
      {"Tue, 01 Jan 2147483647 00:00:00 GMT", kMin, 86'400'000},
      {"Tue, 01 Jan 2147483647 00:00:00 GMT", kMax, 0},
      {"Sun, 06 Nov 1994 08:49:47 GMT", kMin, 86'400'000},
      {"Sun, 06 Nov 1994 08:49:47 GMT", kMax, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VornSignaling::retryAfterMs(c.retryAfter, c.wallMs), c.delayMs)
        << "Retry-After \"" << c.retryAfter << "\" at " << c.wallMs;
}

TEST(VornSignalingDiagnostics, WritesOnlyWhatWasMeasured) {
  Json::Value none(Json::objectValue);
  VornSignaling::writeConnectDiagnostics(none, "", HttpTimings());
  EXPECT_EQ(wiretest::compact(none), "{}");

  HttpTimings timings;
  timings.peerIp = "127.0.0.1";
  timings.dnsAddresses = {"127.0.0.1", "::1"};
  timings.dnsCacheHit = true;
  timings.dnsMs = 1.5;
  timings.tlsMs = 3;
  timings.headersMs = 4;
  // Zero is a measured value here and must be written as 0.0, unlike the timings left unset above,
  // which produce no member at all.
  timings.bodyMs = 0;
  timings.totalMs = 9;
  Json::Value stats(Json::objectValue);
  VornSignaling::writeConnectDiagnostics(stats, "log-1", timings);
  EXPECT_EQ(wiretest::compact(stats),
            R"({"eo_log_uuid":"log-1","signaling_body_ms":0.0,"signaling_dns_ips":["127.0.0.1","::1"],)"
            R"("signaling_dns_ms":1.5,"signaling_dns_source":"dns_cache","signaling_headers_ms":4.0,)"
            R"("signaling_peer_ip":"127.0.0.1","signaling_tls_ms":3.0,"signaling_total_ms":9.0})");

  // The same timings still say dnsCacheHit, so this shows that a reused connection outranks the
  // cache as the reported source.
  timings.connectionReused = true;
  VornSignaling::writeConnectDiagnostics(stats, "", timings);
  EXPECT_EQ(stats["signaling_dns_source"].asString(), "connection_reused");
}

TEST(VornSignalingCloseReport, EmptyTextKeepsTheOldReport) {
  VornSignaling::PendingCloseReport report;
  report.save("a");
  report.save("");
  EXPECT_EQ(report.copy(), "a");
  report.save("b");
  EXPECT_EQ(report.copy(), "b");
}

}  // namespace
