/*
 * Tests the small parts behind an HTTP request without any network. Response header lines, body
 * pieces and libcurl-style trace lines are fed in by hand, and the collected headers, body, DNS
 * addresses and connection facts are compared with expected values. Times are passed in as
 * arguments, so expiry can be checked without waiting.
 */
#include "core/http/ConnectionFacts.h"
#include "core/http/DnsTrace.h"
#include "core/http/HttpHeaders.h"
#include "core/http/ResponseCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;
using Strings = std::vector<std::string>;

namespace {

TEST(ResponseCapture, KeepsTheNamedHeadersOfTheFinalBlock) {
  ResponseCapture capture;
  // The second argument is the time of the line in nanoseconds; small numbers make it visible
  // which line set headersCompleteNs().
  capture.headerLine("HTTP/1.1 100 Continue\r\n", 1);
  capture.headerLine("Location: /interim\r\n", 2);
  capture.headerLine("\r\n", 3);
  EXPECT_EQ(capture.headersCompleteNs(), 3);
  capture.headerLine("HTTP/1.1 201 Created\r\n", 4);  // a new status line starts over
  // Zero means that the current block has not ended yet. The new status line also drops the
  // interim Location.
  EXPECT_EQ(capture.headersCompleteNs(), 0);
  for (const char* line : {"Location: \t /final \t\r\n", "X-RTC-Tracks: v1\r\n", "x-rtc-tracks: second\r\n",
                           "Content-Type: text/plain\r\n", "EO-Log-UUID:\r\n", "Retry-After: 3\r\n",
                           "no colon here\r\n"})
    capture.headerLine(line, 5);
  capture.headerLine("\r\n", 6);
  capture.headerLine("\r\n", 7);  // the first end of block counts
  EXPECT_EQ(capture.headersCompleteNs(), 6);
  HttpHeaders expected;
  // Keys are lower case and values lose the blanks around them. Content-Type and the line without
  // a colon leave no entry, while an empty value does.
  expected["location"] = "/final";
  expected["x-rtc-tracks"] = "v1";  // the first value stays
  expected["eo-log-uuid"] = "";
  expected["retry-after"] = "3";
  EXPECT_EQ(capture.headers(), expected);
}

TEST(ResponseCapture, MaximumBodySizeStopsTheTransfer) {
  ResponseCapture capped(10);
  EXPECT_TRUE(capped.appendBody("12345", 5));
  EXPECT_TRUE(capped.appendBody("67890", 5));
  // Exactly 10 bytes fit the cap of 10; the eleventh is refused and the stored body stays as it
  // was.
  EXPECT_FALSE(capped.appendBody("x", 1));
  EXPECT_EQ(capped.body(), "1234567890");
  char piece[4] = {'a', 'b', 'c', 'd'};
  // Returning fewer bytes than were offered is how a write callback makes libcurl abort the
  // transfer.
  EXPECT_EQ(ResponseCapture::onBody(piece, 1, 4, &capped), 0u);
  ResponseCapture open;
  EXPECT_EQ(ResponseCapture::onBody(piece, 2, 2, &open), 4u);
  // The product of the two sizes does not fit in size_t, so the callback must refuse before it
  // reads from the four-byte buffer.
  EXPECT_EQ(ResponseCapture::onBody(piece, SIZE_MAX, 2, &capped), 0u);  // overflowing size
}

TEST(HttpHeaders, GetLowersTheName) {
  HttpHeaders h;
  h["retry-after"] = "2.5";
  EXPECT_EQ(h.get("Retry-After"), "2.5");
  EXPECT_EQ(h.get("retry-after"), "2.5");
  EXPECT_EQ(h.get("location"), "");
  EXPECT_TRUE(HttpHeaders::isCaptured("x-rtc-anything"));
  EXPECT_FALSE(HttpHeaders::isCaptured("x-rtc"));
  EXPECT_FALSE(HttpHeaders::isCaptured("content-type"));
}

TEST(DnsTrace, ParsesLookupLines) {
  struct Case {
    Strings lines;
    Strings addresses;
    bool cacheHit;
  };
  const Case cases[] = {
      {{"IPv4: 10.0.0.1, 10.0.0.2\n"}, {"10.0.0.1", "10.0.0.2"}, false},
      {{"IPv6: 2001:DB8:0:0::1\r\n", "IPv4: 10.0.0.1\n", "IPv4: 10.0.0.1\n"}, {"2001:db8::1", "10.0.0.1"}, false},
      {{"Hostname api.example was found in DNS cache\n"}, {}, true},
      {{"IPv4: 1.2.3.4\n", "Host api.example:443 was resolved.\n", "IPv4: 5.6.7.8\n"}, {"5.6.7.8"}, false},
      {{"IPv4: not-an-ip, 9.9.9.9,\n"}, {"9.9.9.9"}, false},
      {{"Trying 1.2.3.4:443...\n", "Hostname x was found in DNS cache"}, {}, false},  // no line end: no match
  };
  for (const Case& c : cases) {
    DnsTrace trace;
    for (const auto& line : c.lines) trace.feed(line);
    EXPECT_EQ(trace.addresses(), c.addresses) << c.lines.front();
    EXPECT_EQ(trace.cacheHit(), c.cacheHit) << c.lines.front();
  }
}

TEST(DnsTrace, StopsAtSixteenAddresses) {
  DnsTrace trace;
  std::string line = "IPv4: ";
  for (int i = 1; i <= 17; ++i) line += "10.0.0." + std::to_string(i) + (i < 17 ? ", " : "\n");
  trace.feed(line);
  // The line offers 17 addresses; the first 16 are kept in order and the last is ignored.
  ASSERT_EQ(trace.addresses().size(), 16u);
  EXPECT_EQ(trace.addresses().back(), "10.0.0.16");
}

// Feeds hand-made observations to one ConnectionFacts object per test, so that later calls can see
// what earlier ones left behind.
class ConnectionFactsTest : public ::testing::Test {
 protected:
  ConnectionFacts::Observed fresh(long id, Strings addresses, bool cacheHit = false) {
    ConnectionFacts::Observed o;
    o.noProxy = true;
    o.connectionId = id;
    o.origin = "https://api.example";
    o.traceAddresses = std::move(addresses);
    o.traceCacheHit = cacheHit;
    return o;
  }
  // The peer address has to be in the timings before the call, because resolve() checks a
  // remembered list against it.
  HttpTimings resolve(const ConnectionFacts::Observed& o, ConnectionFacts::Clock::time_point at,
                      const std::string& peer = "10.0.0.1") {
    HttpTimings t;
    t.peerIp = peer;
    facts.resolve(o, at, t);
    return t;
  }
  ConnectionFacts facts;
  ConnectionFacts::Clock::time_point t0 = ConnectionFacts::Clock::now();
};

TEST_F(ConnectionFactsTest, ReusedConnectionsAndCachedLookupsReportRememberedAddresses) {
  EXPECT_EQ(resolve(fresh(7, {"10.0.0.1", "10.0.0.2"}), t0).dnsAddresses, (Strings{"10.0.0.1", "10.0.0.2"}));

  // A reused connection does no lookup of its own, so its addresses come from what was stored
  // under connection id 7. Id 8 was never stored and yields nothing.
  auto reused = fresh(7, {});
  reused.reused = true;
  EXPECT_EQ(resolve(reused, t0).dnsAddresses, (Strings{"10.0.0.1", "10.0.0.2"}));
  reused.connectionId = 8;
  EXPECT_TRUE(resolve(reused, t0).dnsAddresses.empty());

  // A cache hit borrows the origin's list while it is fresh and holds the peer.
  HttpTimings hit = resolve(fresh(9, {}, true), t0 + std::chrono::seconds(59));
  EXPECT_TRUE(hit.dnsCacheHit);
  EXPECT_EQ(hit.dnsAddresses, (Strings{"10.0.0.1", "10.0.0.2"}));
  // The limit is exclusive: 59 seconds is fresh, 60 is not. The hit at 59 seconds did not renew
  // the entry's age either, or this one would still find it.
  EXPECT_TRUE(resolve(fresh(10, {}, true), t0 + std::chrono::seconds(60)).dnsAddresses.empty());
  EXPECT_TRUE(resolve(fresh(11, {}, true), t0, "10.9.9.9").dnsAddresses.empty());
}

TEST_F(ConnectionFactsTest, ProxyOrUnknownOriginClearsTheFacts) {
  auto viaProxy = fresh(1, {"10.0.0.1"}, true);
  viaProxy.noProxy = false;
  HttpTimings t = resolve(viaProxy, t0);
  EXPECT_TRUE(t.dnsAddresses.empty());
  EXPECT_FALSE(t.dnsCacheHit);
  auto noOrigin = fresh(1, {"10.0.0.1"});
  noOrigin.origin.clear();
  EXPECT_TRUE(resolve(noOrigin, t0).dnsAddresses.empty());
  // Neither observation may leave an entry that a later connection with the same id could pick up.
  EXPECT_EQ(facts.connectionCount(), 0u);
}

TEST_F(ConnectionFactsTest, MapsAreBounded) {
  // Each round uses a new id and a new origin, so both maps would reach 300 entries without a
  // bound. The check holds only while both limits are at most 300.
  for (long id = 0; id < 300; ++id) {
    auto o = fresh(id, {"10.0.0.1"});
    o.origin = "https://h" + std::to_string(id);
    resolve(o, t0);
  }
  EXPECT_EQ(facts.connectionCount(), ConnectionFacts::kMaxConnections);
  EXPECT_EQ(facts.originCount(), ConnectionFacts::kMaxOrigins);
}

}  // namespace
