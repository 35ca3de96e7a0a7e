/*
 * Runs the curl transport, and the request client, against a local HTTPS test server. The first
 * fixture calls the transport's Execute directly to check replies, error texts, certificates,
 * bodies, compression and redirects. The second goes through CreateHttpClient to check retries and
 * the network thread. Both must be given the server's CA file before the first request, or
 * certificate verification fails. Where the number of requests matters, a unique query string lets
 * the server's journal count those of one test alone.
 */
#include <pthread.h>

#include <chrono>
#include <future>

#include <json/json.h>

#include "core/network/curl_http_transport.h"
#include "ProcessCounters.h"
#include "core/network/http_request_client.h"
#include "support/JsonText.h"
#include "support/ServerTest.h"

namespace velksdk {
namespace {

using test::ParseJson;

class CurlHttpTransportTest : public test::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // The tests share this setup, so one that needs an unknown CA has to create a transport of its
    // own.
    transport_.SetCaInfo(server().CaFile());
  }
  HttpResp Get(const std::string& url, int timeoutMs = 5000, const std::map<std::string, std::string>& h = {}) {
    // Whether the request is a POST is passed as a flag and not derived from the body, which is
    // why an empty body can still be posted. The null handle means that the request cannot be
    // cancelled.
    return transport_.Execute(url, "", false, h, timeoutMs, nullptr);
  }
  HttpResp Post(const std::string& url, const std::string& body, const std::map<std::string, std::string>& h = {}) {
    return transport_.Execute(url, body, true, h, 5000, nullptr);
  }

  CurlHttpTransport transport_;
};

// An HTTP error status is a completed exchange: the error fields stay empty and nothing is logged.
// Only a transfer that fails sets them.
TEST_F(CurlHttpTransportTest, ErrorStatusIsAReplyNotAFailure) {
  HttpResp r = Get(server().Url("/status/404"));
  EXPECT_EQ(r.status_code, 404);
  EXPECT_EQ(r.body, "status 404");
  EXPECT_TRUE(r.error.empty());
  EXPECT_TRUE(r.error_detail.empty());
  EXPECT_TRUE(log_->Lines().empty());
}

TEST_F(CurlHttpTransportTest, RefusedConnectionIsDiagnosed) {
  // Nothing listens on this port, so the connection is refused at once and the 2000 ms limit only
  // has to appear in the detail text.
  std::string url = "https://127.0.0.1:" + std::to_string(test::TestServer::ClosedPort()) + "/x";
  HttpResp r = Get(url, 2000);
  EXPECT_EQ(r.status_code, 0);
  EXPECT_EQ(r.error, "CURL error: Couldn't connect to server");
  EXPECT_EQ(r.error_detail.rfind("curlCode=7, sslBackend=OpenSSL", 0), 0u) << r.error_detail;
  EXPECT_NE(r.error_detail.find(", limitMs=2000, dns="), std::string::npos) << r.error_detail;
  // On Linux, errno 111 is ECONNREFUSED.
  EXPECT_NE(r.error_detail.find(", osErrno=111"), std::string::npos) << r.error_detail;
  // One failed request must give exactly one log line, which carries the curl trace as well.
  auto lines = log_->Matching("Request failed: url=" + url + ", curlCode=7");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 4);
  EXPECT_NE(lines[0].message.find(", trace=["), std::string::npos);
  EXPECT_NE(lines[0].message.find("Trying 127.0.0.1:"), std::string::npos);
}

TEST_F(CurlHttpTransportTest, SlowServerTimesOut) {
  HttpResp r = Get(server().Url("/delay/3000"), 300);
  EXPECT_EQ(r.error, "CURL error: Timeout was reached");
  EXPECT_EQ(r.error_detail.rfind("curlCode=28, ", 0), 0u);
  // The peer address is known because the connection was made before the limit ran out; only the
  // reply was late.
  EXPECT_NE(r.error_detail.find("peer=127.0.0.1:"), std::string::npos) << r.error_detail;
}

TEST_F(CurlHttpTransportTest, CertificateAndHostNameAreVerified) {
  CurlHttpTransport systemStore;  // does not know the test CA
  HttpResp r = systemStore.Execute(server().Url("/echo"), "", false, {}, 3000, nullptr);
  EXPECT_EQ(r.status_code, 0);
  EXPECT_EQ(r.error.rfind("CURL error: SSL peer certificate", 0), 0u) << r.error;

  // The CA is known this time, so it is the host name alone that makes the check fail.
  r = Get(server().WrongNameUrl("/echo"));
  EXPECT_EQ(r.status_code, 0);
  EXPECT_EQ(r.error.rfind("CURL error: SSL peer certificate", 0), 0u) << r.error;
  EXPECT_NE(r.error_detail.find("curlDetail=\""), std::string::npos);
}

TEST_F(CurlHttpTransportTest, CancelledHandleSendsNothing) {
  HttpRequestHandle handle;
  // Cancelled before Execute is called, so the request must end without reaching the server and
  // without a log line.
  handle.Cancel();
  std::string path = test::ServerTest::Unique("/echo");
  HttpResp r = transport_.Execute(server().Url(path), "x", true, {}, 2000, &handle);
  EXPECT_EQ(r.error, "Request cancelled");
  EXPECT_EQ(r.status_code, 0);
  // The part after the question mark is unique to this test, so requests to /echo from other tests
  // are not counted.
  EXPECT_EQ(server().CountRequests("/echo", path.substr(path.find('?') + 1)), 0);
  EXPECT_TRUE(log_->Lines().empty());
}

TEST_F(CurlHttpTransportTest, BodiesAndHeadersGoOutWhole) {
  // The explicit length keeps the zero bytes; built from the literal alone, the string would end
  // after the first letter. The server must see all five bytes, 61 00 62 00 63.
  std::string body("a\0b\0c", 5);
  HttpResp r = Post(server().Url("/echo"), body, {{"X-One", "1"}, {"Content-Type", "application/json"}});
  ASSERT_EQ(r.status_code, 200) << r.error;
  Json::Value echo = ParseJson(r.body);
  EXPECT_EQ(echo["body_hex"].asString(), "6100620063");
  EXPECT_EQ(echo["headers"]["X-One"].asString(), "1");
  EXPECT_EQ(echo["method"].asString(), "POST");

  // An empty body must not turn the request into a GET.
  r = Post(server().Url("/echo"), "");
  EXPECT_EQ(ParseJson(r.body)["body_size"].asInt(), 0);
  EXPECT_EQ(ParseJson(r.body)["method"].asString(), "POST");
}

TEST_F(CurlHttpTransportTest, GzipReplyArrivesDecoded) {
  HttpResp r = Get(server().Url("/gzip"));
  ASSERT_EQ(r.status_code, 200);
  // The header still names the encoding although the body has already been decoded.
  EXPECT_EQ(r.headers["Content-Encoding"], "gzip");
  EXPECT_EQ(r.body.size(), 13000u);
  EXPECT_EQ(r.body.substr(0, 13), "compressible ");

  // The server compresses its reply regardless, so the raw gzip data comes through, recognisable
  // by its first two bytes 1f 8b.
  transport_.SetGzipEnabled(false);  // then nothing is decoded for us
  r = Get(server().Url("/gzip"));
  ASSERT_GE(r.body.size(), 2u);
  EXPECT_EQ(r.body.substr(0, 2), "\x1f\x8b");
}

TEST_F(CurlHttpTransportTest, LargeReply) {
  // Calls Execute directly because 64 MiB may need longer than the 5 seconds the helper allows.
  HttpResp r = transport_.Execute(server().Url("/big"), "", false, {}, 20000, nullptr);
  ASSERT_EQ(r.status_code, 200) << r.error;
  ASSERT_EQ(r.body.size(), 64u << 20);
  // The expected byte is the offset within its MiB modulo 251: offset 250 gives 250, 251 gives 0,
  // and 7 past the first MiB gives 7 because the pattern restarts there. A lost or repeated block
  // would shift it.
  for (size_t at : {size_t(0), size_t(250), size_t(251), size_t(1 << 20) + 7, r.body.size() - 1}) {
    EXPECT_EQ(static_cast<unsigned char>(r.body[at]), (at % (1 << 20)) % 251) << at;
  }
}

TEST_F(CurlHttpTransportTest, RedirectsUnionTheirHeaders) {
  // Two redirects and the final reply each add their own X-Hop header, and the result holds all
  // three.
  HttpResp r = Get(server().Url("/redirect/2"));
  EXPECT_EQ(r.status_code, 200);
  EXPECT_EQ(r.body, "done");
  EXPECT_EQ(r.headers["X-Hop-2"], "yes");
  EXPECT_EQ(r.headers["X-Hop-1"], "yes");
  EXPECT_EQ(r.headers["X-Hop-0"], "yes");
  EXPECT_EQ(r.headers["X-Same"], "0");  // later values win

  // Five redirects are the limit. The sixth fails the whole request, with status 0 rather than
  // that of the last redirect.
  r = Get(server().Url("/redirect/6"));
  EXPECT_EQ(r.status_code, 0);
  EXPECT_EQ(r.error, "CURL error: Number of redirects hit maximum amount");
  EXPECT_EQ(Get(server().Url("/redirect/5")).status_code, 200);
}

TEST_F(CurlHttpTransportTest, DuplicateHeaderKeepsTheLastValue) {
  HttpResp r = Get(server().Url("/duplicate"));
  EXPECT_EQ(r.headers["X-Dup"], "two");
}

// The target is inserted without escaping, so it must not contain an ampersand, which would start
// another parameter.
std::string RedirectTo(const std::string& target, int code = 302) {
  return "/redirect-to?code=" + std::to_string(code) + "&to=" + target;
}

TEST_F(CurlHttpTransportTest, CredentialsStayWithTheirOrigin) {
  const std::map<std::string, std::string> token{{"token", "secret-token"}, {"Authorization", "Bearer s"}};
  // Same origin: followed with the headers.
  HttpResp r = Get(server().Url(RedirectTo("/echo")), 5000, token);
  ASSERT_EQ(r.status_code, 200);
  EXPECT_EQ(ParseJson(r.body)["headers"]["token"].asString(), "secret-token");

  // Another origin: followed, the caller's headers stay behind.
  r = Get(server().Url(RedirectTo(server().LocalhostUrl("/echo"))), 5000, token);
  ASSERT_EQ(r.status_code, 200) << r.error;
  Json::Value headers = ParseJson(r.body)["headers"];
  EXPECT_FALSE(headers.isMember("token"));
  EXPECT_FALSE(headers.isMember("Authorization"));

  // A body that may hold a token does not go to another origin.
  std::string target = test::ServerTest::Unique("/echo");
  // A 307 keeps method and body, so following it would send the token on. The caller gets the
  // redirect itself as the reply, and the count below confirms that the target was never asked.
  r = Post(server().Url(RedirectTo(server().LocalhostUrl(target), 307)), "{\"token\":\"t\"}");
  EXPECT_EQ(r.status_code, 307);
  EXPECT_EQ(server().CountRequests("/echo", target.substr(target.find('?') + 1)), 0);

  // Nor over plain http.
  r = Get(server().Url(RedirectTo(server().HttpUrl("/echo"))), 5000, token);
  // The 302 comes back unfollowed, unlike the redirect to another HTTPS origin above, which is
  // followed without the caller's headers.
  EXPECT_EQ(r.status_code, 302);

  // Without credentials a request follows wherever the server sends it.
  r = Get(server().Url(RedirectTo(server().HttpUrl("/echo"))));
  EXPECT_EQ(r.status_code, 200);
}

TEST_F(CurlHttpTransportTest, PostBecomesGetOn302) {
  // After a 302 a POST goes on as a GET, while a 308 repeats the method and the 7 bytes of body.
  HttpResp r = Post(server().Url(RedirectTo("/echo", 302)), "payload");
  EXPECT_EQ(ParseJson(r.body)["method"].asString(), "GET");
  r = Post(server().Url(RedirectTo("/echo", 308)), "payload");
  EXPECT_EQ(ParseJson(r.body)["method"].asString(), "POST");
  EXPECT_EQ(ParseJson(r.body)["body_size"].asInt(), 7);
}

// The path names a file that normally exists and can be read, so the empty body shows that the
// scheme was refused.
TEST_F(CurlHttpTransportTest, OnlyHttpAndHttps) {
  HttpResp r = Get("file:///etc/passwd");
  EXPECT_EQ(r.status_code, 0);
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(r.error.rfind("CURL error: ", 0), 0u);
}

class RequestClientServerTest : public test::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    client_ = CreateHttpClient();
    client_->SetCaInfo(server().CaFile());
  }
  std::shared_ptr<HttpRequestClient> client_;
};

TEST_F(RequestClientServerTest, ServerErrorsAreRetried) {
  // Two retries come on top of the first try, so the server sees three requests. A 404 is not
  // retried and is seen once.
  client_->SetRetryConfig(2, 1000, 2.0);
  std::string path = test::ServerTest::Unique("/status/500");
  HttpResp r = client_->Get(server().Url(path));
  EXPECT_EQ(r.status_code, 500);
  EXPECT_EQ(server().CountRequests("/status/500", path.substr(path.find('?') + 1)), 3);

  path = test::ServerTest::Unique("/status/404");
  client_->Get(server().Url(path));
  EXPECT_EQ(server().CountRequests("/status/404", path.substr(path.find('?') + 1)), 1);
}

TEST_F(RequestClientServerTest, TimeoutsAreRetriedWithGrowingLimits) {
  // One retry makes two tries. With a limit of 200 ms that grows by 1.5 they end after about 200 +
  // 300 = 500 ms, well below the 1500 ms checked and the 2000 ms the server would take.
  client_->SetRetryConfig(1, 200, 1.5);
  std::string path = test::ServerTest::Unique("/delay/2000");
  auto started = std::chrono::steady_clock::now();
  HttpResp r = client_->Get(server().Url(path));
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.error, "CURL error: Timeout was reached");
  EXPECT_EQ(server().CountRequests("/delay/2000", path.substr(path.find('?') + 1)), 2);
  EXPECT_LT(took, std::chrono::milliseconds(1500));
}

TEST_F(RequestClientServerTest, AsyncRunsOnTheNetworkThread) {
  std::promise<std::string> thread;
  client_->GetAsync(server().Url("/status/200"), [&](const HttpResp& r) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    thread.set_value(std::string(name) + " " + std::to_string(r.status_code));
  });
  auto result = thread.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), "HttpClient-Netw 200");  // thread names hold 15 characters
}

TEST_F(RequestClientServerTest, ClientReleasedInsideItsOwnCallback) {
  std::promise<void> done;
  // The callback gets the address of the member and not a copy of the shared pointer, since a copy
  // would keep the client alive past the reset.
  auto* raw = &client_;
  client_->GetAsync(server().Url("/status/200"), [raw, &done](const HttpResp&) {
    // The client is given up on its own network thread, which cannot join itself. The promise is
    // set afterwards, so the reset has returned before the test looks at the log.
    raw->reset();
    done.set_value();
  });
  auto future = done.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(log_->AnyContains("DefaultThreadScheduler destructed from its own network thread"));
  EXPECT_TRUE(orvo::test::waitUntil(
      [] { return orvo::test::threadNames().find("HttpClient-Netw") == std::string::npos; }))
      << "the network thread ends after the callback: " << orvo::test::threadNames();
}

}  // namespace
}  // namespace velksdk
