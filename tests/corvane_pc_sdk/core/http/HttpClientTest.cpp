/*
 * Runs HttpClient against the suite's loopback HTTPS server and checks return codes, received
 * bodies, upload slicing and progress reports. The HTTPS tests share one server and one
 * certificate set, which the fixture builds once for the whole suite; the last test needs neither.
 * A return of 0 means that the transfer finished, whatever the HTTP status, and failures are
 * compared with libcurl's own codes.
 */
#include "core/engine/ConfigUtil.h"
#include "core/http/HttpClient.h"
#include "HttpsSuite.h"

#include <boost/asio/ip/tcp.hpp>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using corvane::HttpClient;

namespace {

using HttpClientTest = corvane::test::HttpsSuite;

TEST_F(HttpClientTest, PostAppendsTheBodyWhateverTheStatus) {
  HttpClient client("User-Agent:libcurl");
  std::string response = "prefix:";
  EXPECT_EQ(client.http_post(server_->url("/echo"), {"Content-Type: text/plain"}, std::string(10000, 'b'), response),
            0);
  EXPECT_EQ(response, "prefix:POST " + std::string(10000, 'b'));

  std::string missing;
  EXPECT_EQ(client.http_post(server_->url("/status/404"), {}, "", missing), 0);
  EXPECT_EQ(missing, "status 404");
}

TEST_F(HttpClientTest, FailuresAreLibcurlCodes) {
  // A port nobody listens on (bound, then closed).
  unsigned short closedPort;
  {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    closedPort = a.local_endpoint().port();
  }
  HttpClient client("User-Agent:libcurl");
  std::string response;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client.http_post("https://127.0.0.1:" + std::to_string(closedPort) + "/", {}, "x", response),
            CURLE_COULDNT_CONNECT);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(response, "");

  corvane::test::TestHttpsServer untrusted(certs_->untrustedCert(), certs_->untrustedKey());
  int code = client.http_get(untrusted.url("/"), {}, response);
  // Depending on the libcurl release these are two codes or two names for one, so either is
  // accepted.
  EXPECT_TRUE(code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT) << code;
  // The client rejects the certificate during the TLS handshake, so no request reaches the server.
  EXPECT_EQ(untrusted.requestCount(), 0);
}

TEST_F(HttpClientTest, BodyIsReadInPiecesOfAtMost4096) {
  const std::string body(10000, 'z');
  HttpClient::BodyReader reader{&body, 0};
  std::vector<size_t> pieces;
  // Larger than one piece, so the limit comes from the reader: 10000 = 4096 + 4096 + 1808, and the
  // next read returns 0 and ends the loop.
  char buffer[65536];
  while (size_t n = reader.read(buffer, sizeof(buffer))) pieces.push_back(n);
  EXPECT_EQ(pieces, (std::vector<size_t>{4096, 4096, 1808}));

  HttpClient::BodyReader small{&body, 0};
  EXPECT_EQ(small.read(buffer, 100), 100u);  // never more than libcurl offers
}

TEST_F(HttpClientTest, ProgressOnlyWhenTheSizeIsKnown) {
  std::vector<int> seen;
  HttpClient client("User-Agent:libcurl", [&](int percent) { seen.push_back(percent); });
  std::string response;
  EXPECT_EQ(client.http_get(server_->url("/big/300000"), {}, response), 0);
  EXPECT_EQ(response.size(), 300000u);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  // Neighbouring reports must differ: an unchanged percentage is not reported twice.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]);

  std::vector<int> none;
  HttpClient chunked("User-Agent:libcurl", [&](int percent) { none.push_back(percent); });
  std::string body;
  // A chunked response announces no total length, so no percentage can be computed and the
  // callback stays silent.
  EXPECT_EQ(chunked.http_get(server_->url("/chunked/300000"), {}, body), 0);
  EXPECT_EQ(body.size(), 300000u);
  EXPECT_TRUE(none.empty());
}

TEST(HttpClientStatic, ErrorTextAndRequestId) {
  EXPECT_EQ(HttpClient::getErrorStr(28), curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
  EXPECT_EQ(HttpClient::getErrorStr(0), "No error");
  EXPECT_EQ(HttpClient("x").getRequestId(), "");
}

}  // namespace
