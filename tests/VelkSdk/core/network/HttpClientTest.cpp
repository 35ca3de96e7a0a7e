/*
 * Checks HttpClient's blocking and asynchronous calls against the local HTTPS test server.
 * Blocking calls report a failed transfer as status 0 or an empty body. Asynchronous ones call
 * either the success or the error callback, and the tests pass the outcome back through a promise,
 * waiting at most ten seconds. The client must be owned by a shared_ptr for asynchronous use,
 * which is why the fixture creates it that way.
 */
#include <json/json.h>

#include <future>

#include "core/network/http_client.h"
#include "support/JsonText.h"
#include "support/ServerTest.h"

namespace velksdk {
namespace {

using test::ParseJson;

class HttpClientTest : public test::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    client_ = std::make_shared<HttpClient>();
    client_->SetCaInfo(server().CaFile());
  }
  std::shared_ptr<HttpClient> client_;
};

TEST_F(HttpClientTest, BlockingPostSendsTheWholeBodyAndCookie) {
  // The length of 12 counts the zero byte: 6 + 1 + 5. Without it the string would end at "before".
  std::string body("before\0after", 12);
  HttpResponse r = client_->PostWithHeaders(server().Url("/echo"), body, {"X-Token: abc", "Content-Type: text/plain"},
                                            "session=1");
  ASSERT_EQ(r.status_code, 200);
  Json::Value echo = ParseJson(r.body);
  EXPECT_EQ(echo["body_size"].asInt(), 12);
  EXPECT_EQ(echo["headers"]["X-Token"].asString(), "abc");
  EXPECT_EQ(echo["headers"]["Cookie"].asString(), "session=1");
  // The header value is sent to the server but must not show up in the log.
  EXPECT_FALSE(log_->AnyContains("abc"));
}

// The client does not follow redirects; the caller gets the 301 and its Location and has to act on
// them itself.
TEST_F(HttpClientTest, RedirectIsReturnedUnchanged) {
  HttpResponse r = client_->GetWithHeaders(server().Url("/redirect-to?code=301&to=/echo"), {});
  EXPECT_EQ(r.status_code, 301);
  EXPECT_EQ(r.headers["Location"], "/echo");
}

TEST_F(HttpClientTest, FailuresGiveStatusZero) {
  client_->SetTimeoutMs(300);
  HttpResponse r = client_->GetWithHeaders(server().Url("/delay/3000"), {});
  EXPECT_EQ(r.status_code, 0);
  EXPECT_TRUE(r.body.empty());
  // This call returns only the body, so a refused connection and an empty reply look the same to
  // the caller.
  EXPECT_EQ(client_->Get("https://127.0.0.1:" + std::to_string(test::TestServer::ClosedPort()), {}), "");
  // A fresh client does not know the test CA, so verification fails before any reply arrives.
  HttpClient noCa;
  EXPECT_EQ(noCa.GetWithHeaders(server().Url("/echo"), {}).status_code, 0);
}

TEST_F(HttpClientTest, AsyncErrorStatusReachesSuccess) {
  std::promise<std::string> got;
  // Error statuses count as success here, since the server did answer; the prefix shows which
  // callback ran. The success callback gets only the body, so the 500 is visible just because this
  // server writes it there.
  client_->PostAsync(server().Url("/status/500"), "{}", [&](const std::string& body) { got.set_value("ok:" + body); },
                     [&](const std::string& e) { got.set_value("error:" + e); }, {});
  auto f = got.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(f.get(), "ok:status 500");
}

TEST_F(HttpClientTest, AsyncTransferFailureReachesError) {
  // The server holds its reply back for 3000 ms, so the 300 ms limit makes the transfer itself
  // fail, which is what the error callback is for.
  client_->SetTimeoutMs(300);
  std::promise<std::string> got;
  client_->GetAsync(server().Url("/delay/3000"), [&](const std::string&) { got.set_value("success"); },
                    [&](const std::string& e) { got.set_value(e); }, {});
  auto f = got.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(f.get(), "CURL request failed: Timeout was reached");
  EXPECT_TRUE(log_->AnyContains("Async GET request error: CURL request failed: "));
}

TEST_F(HttpClientTest, AsyncNeedsASharedOwner) {
  // No shared_ptr owns this object, so it cannot be kept alive for a request in the background.
  // Both calls must refuse through the error callback before they return, since the errors are
  // checked without waiting.
  HttpClient onStack;
  std::vector<std::string> errors;
  bool responded = false;
  onStack.GetAsyncWithHeaders(server().Url("/echo"), [&](const HttpResponse&) { responded = true; },
                              [&](const std::string& e) { errors.push_back(e); }, {});
  onStack.PostAsyncWithHeaders(server().Url("/echo"), "", [&](const HttpResponse&) { responded = true; },
                               [&](const std::string& e) { errors.push_back(e); }, {}, "");
  EXPECT_EQ(errors, (std::vector<std::string>{"HttpClient must be managed by shared_ptr",
                                              "HttpClient must be managed by shared_ptr"}));
  EXPECT_FALSE(responded);
  EXPECT_TRUE(log_->AnyContains("GetAsyncWithHeaders: HttpClient must be managed by shared_ptr"));
  EXPECT_TRUE(log_->AnyContains("PostAsyncWithHeaders: HttpClient must be managed by shared_ptr"));
}

TEST_F(HttpClientTest, AsyncKeepsTheClientAlive) {
  std::promise<int> got;
  std::weak_ptr<HttpClient> weak = client_;
  client_->GetAsyncWithHeaders(server().Url("/delay/200"), [&](const HttpResponse& r) { got.set_value(r.status_code); },
                               nullptr, {});
  // The test gives up its reference while the server is still holding the reply back for 200 ms.
  // The request has to keep the client alive by itself for the callback to receive its 200.
  client_.reset();
  auto f = got.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(f.get(), 200);
}

}  // namespace
}  // namespace velksdk
