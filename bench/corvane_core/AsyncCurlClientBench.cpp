/*
 * Measures full HTTPS round trips of the shared curl client against a loopback server. Both
 * benchmarks take their URL from loopback(), which on first use installs the test CA and starts
 * the server, and only then fetch the client. Each iteration sends one request and blocks on a
 * promise that the completion callback fulfils, so one request is in flight at a time.
 */
#include "core/http/AsyncCurlClient.h"
#include "core/engine/ConfigUtil.h"
#include "rtc/TaskThread.h"
#include "TestCertificates.h"
#include "TestHttpsServer.h"

#include <benchmark/benchmark.h>

#include <future>
#include <memory>

using corvane::AsyncCurlClient;
using corvane::HttpHeaders;
using corvane::HttpMethod;
using corvane::HttpTimings;

namespace {

// One throwaway CA and loopback server for the whole run.
struct Loopback {
  Loopback() {
    corvane::ConfigUtil::instance()->setCaFile(certs.caFile());
    server = std::make_unique<corvane::test::TestHttpsServer>(certs.serverCert(), certs.serverKey());
  }
  // Declared before `server` because the server is built from these certificates; it is also
  // destroyed after it.
  corvane::test::TestCertificates certs;
  std::unique_ptr<corvane::test::TestHttpsServer> server;
};

Loopback& loopback() {
  static Loopback instance;
  return instance;
}

}  // namespace

// Queue a GET from a task thread and wait for its completion posted back there.
static void BM_GetRoundTrip(benchmark::State& state) {
  const std::string url = loopback().server->url("/");
  auto caller = rtc::TaskThread::create("bench_caller");
  caller->start();
  auto* client = AsyncCurlClient::instance();
  for (auto _ : state) {
    std::promise<bool> done;
    // The callback holds `done` by reference, which works because the iteration blocks in get()
    // until the value is set.
    client->get(url, {}, [&](bool ok, unsigned, const std::string&) { done.set_value(ok); }, 0, caller.get());
    if (!done.get_future().get()) state.SkipWithError("request failed");
  }
}
// The measuring thread mostly sleeps in get(), so its CPU time would say little about the round
// trip; wall time is reported instead.
BENCHMARK(BM_GetRoundTrip)->UseRealTime();

// The full form with header capture and timings (POST).
static void BM_RequestRoundTrip(benchmark::State& state) {
  const std::string url = loopback().server->url("/echo");
  auto* client = AsyncCurlClient::instance();
  for (auto _ : state) {
    std::promise<bool> done;
    client->request(HttpMethod::POST, url, {"Content-Type: application/json"}, "{\"k\":1}",
                    [&](bool ok, int, const std::string&, const HttpHeaders&, const HttpTimings&) {
                      done.set_value(ok);
                    });
    if (!done.get_future().get()) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_RequestRoundTrip)->UseRealTime();

BENCHMARK_MAIN();
