/*
 * Runs the HTTP side of a session's life: creating it with retries, deleting it, and deleting one
 * that nobody wants any more. A create lives in a shared CreateOp that circles through
 * runAttempt(), onCreateReply() and the timer until a result is delivered or its owner loses
 * interest. A teardown lives in a TeardownOp, which tries to deliver statistics within a short
 * budget and then falls back to a plain DELETE. Both hold a PendingExchange, whose shared count
 * lets a quitting program wait for them. The remaining functions build addresses and interpret the
 * service's replies.
 */
#include "VornSignaling.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>

#include "VornInFlight.h"
#include "VornJson.h"
#include "core/engine/JsonRead.h"
#include "core/engine/Log.h"
#include "core/engine/Timer.h"
#include "core/engine/utils.h"
#include "core/http/AsyncCurlClient.h"
#include "rtc/TaskThread.h"

namespace corvane {
namespace {

// Covers a create as a whole, with its waits and retries, not one attempt.
constexpr int64_t kDeadlineMs = 30000;
// Shared by a DELETE with statistics and its one repeat; the repeat gets only what is left.
constexpr int64_t kTeardownBudgetMs = 1200;

// Rejection texts that make a create worth repeating. They are compared whole and
// case-sensitively.
const char* const kAdmissionReasons[] = {"route_changed",      "control_deadline", "control_queue_full",
                                         "ingress_queue_full", "ingress_bytes",    "generation_admission_expired"};

bool isAdmissionReason(const std::string& text) {
  return std::find(std::begin(kAdmissionReasons), std::end(kAdmissionReasons), text) != std::end(kAdmissionReasons);
}

// An overlong value is dropped, not cut: 128 characters are kept, 129 give an empty string.
std::string cappedLogUuid(const HttpHeaders& headers) {
  std::string value = headers.get("eo-log-uuid");
  return value.size() > 128 ? std::string() : value;
}

// The scheme, host and port of an https URL; empty for anything else.
std::string httpsOrigin(const std::string& url) {
  if (url.rfind("https://", 0) != 0) return {};
  // The search starts after the eight characters of the scheme, whose own slashes would otherwise
  // end the origin. With no delimiter, substr() returns the whole text.
  const size_t end = url.find_first_of("/?#", 8);
  return url.substr(0, end);
}

// Captured by the HTTP callback, the retry timer and thread posts, so it lives as long as any step
// is outstanding. `startMs` and `retries` carry over from attempt to attempt.
struct CreateOp {
  // Until its answer is handled (a session nobody wants then discarded).
  VornSignaling::PendingExchange pending;
  VornSignaling::SessionRequest request;
  std::string url;
  std::vector<std::string> headers;
  rtc::TaskThread* thread = nullptr;
  long long ownerToken = 0;
  VornSignaling::ResultCallback onResult;
  VornSignaling::WantedPredicate stillWanted;
  VornSignaling::RetryCallback onRetry;
  VornSignaling::Services services;
  int64_t startMs = 0;
  int retries = 0;

  // Without a predicate the session counts as wanted for as long as the owner lives.
  bool wanted() const { return !stillWanted || stillWanted(); }
  bool ownerLive() const { return services.http->isLifecycleValid(ownerToken); }
  int64_t elapsedMs() const { return services.steadyMs() - startMs; }
};

// Only 200 and 201 count as success. The body is then the answer and the session headers are read;
// otherwise the body is the error text. The log id and timings are kept in both cases, for
// diagnostics.
VornSignaling::SessionResult resultOf(bool ok, int status, const std::string& body, const HttpHeaders& headers,
                                      const HttpTimings& timings) {
  VornSignaling::SessionResult result;
  result.ok = ok && (status == 200 || status == 201);
  result.status = status;
  result.eoLogUuid = cappedLogUuid(headers);
  result.timings = timings;
  if (result.ok) {
    result.answer = body;
    result.location = headers.get("location");
    result.sessionId = headers.get("x-rtc-session-id");
    result.tracks = headers.get("x-rtc-tracks");
  } else {
    result.error = body;
  }
  return result;
}

// Declared ahead because onCreateReply() schedules another attempt, whose reply comes back to
// onCreateReply().
void runAttempt(const std::shared_ptr<CreateOp>& op);

void onCreateReply(const std::shared_ptr<CreateOp>& op, bool ok, int status, const std::string& body,
                   const HttpHeaders& headers, const HttpTimings& timings) {
  // Checked before the move to the owner's thread, and again after it, since the posted task runs
  // this function from the top. No result is delivered on this path.
  if (!op->ownerLive() || !op->wanted()) {
    // The service may have made a session nobody will use.
    if (ok && (status == 200 || status == 201)) {
      VornSignaling::discardSession(op->request, resultOf(ok, status, body, headers, timings), op->services);
    }
    return;
  }
  if (op->thread && !op->thread->isCurrent()) {
    op->thread->post([op, ok, status, body, headers, timings] { onCreateReply(op, ok, status, body, headers, timings); });
    return;
  }
  if (ok && VornSignaling::retryableCreateRejection(status, body, false)) {
    const int64_t server = VornSignaling::retryAfterMs(headers.get("retry-after"), op->services.wallMs());
    // The wait doubles from 1,000 ms to 2,000 and then stays at 4,000; the small tier stops at
    // 2,000.
    const int shift = std::min(2 - (op->request.smallTier ? 1 : 0), op->retries);
    const int64_t backoff = int64_t(1000) << shift;
    // Adds 0 to 1,000 ms so that clients rejected together do not all return together.
    const int64_t jitter =
        std::chrono::steady_clock::now().time_since_epoch().count() % 1001;  // nanosecond count
    // The service's wish can lengthen the backoff but not shorten it.
    const int64_t delay = std::max(backoff, server) + jitter;
    const int64_t elapsed = op->elapsedMs();
    // Retries only if the next attempt would start before the deadline. With 26,000 ms gone and a
    // delay of 4,000 it would start at 30,000, where runAttempt() gives up, so the rejection
    // itself is reported now.
    if (delay + elapsed <= kDeadlineMs - 1 && op->wanted()) {
      ++op->retries;
      // The time passed on is what remains before the delay, not after it.
      if (op->onRetry) op->onRetry(kDeadlineMs - elapsed);
      info("Vorn session admission retry attempt={} delay={}ms", op->retries, delay);
      op->services.timer->addTask(static_cast<int>(delay), [op] { runAttempt(op); }, 0);
      return;
    }
  }
  VornSignaling::SessionResult result = resultOf(ok, status, body, headers, timings);
  if (!result.ok) error("VornSignaling::sessionCreate failed ok={} http={} body={}", ok, status, body);
  op->onResult(result);
}

// Reports a failure that has no HTTP reply behind it, so the status stays 0.
void deliverFailure(const std::shared_ptr<CreateOp>& op, const std::string& text) {
  VornSignaling::SessionResult result;
  result.error = text;
  op->onResult(result);
}

// Starts one attempt on the owner's thread, if one was given. When the owner is gone or the
// session unwanted it ends silently, without calling onResult.
void runAttempt(const std::shared_ptr<CreateOp>& op) {
  if (!op->ownerLive()) return;
  if (op->thread && !op->thread->isCurrent()) {
    op->thread->post([op] { runAttempt(op); });
    return;
  }
  if (!op->wanted()) return;
  const int64_t elapsed = op->elapsedMs();
  // Reached when the timer or the thread's queue ran the attempt later than planned.
  if (elapsed >= kDeadlineMs) {
    deliverFailure(op, "initial signaling deadline");
    return;
  }
  // Keeps the last attempt inside the deadline: after 20,000 ms exactly 10,000 remain, and after
  // 25,000 the timeout shrinks to 5,000.
  const long timeoutMs = elapsed <= 20000 ? 10000 : static_cast<long>(kDeadlineMs - elapsed);
  const long long id = op->services.http->request(
      HttpMethod::POST, op->url, op->headers, op->request.offer,
      [op](bool ok, int status, const std::string& body, const HttpHeaders& headers, const HttpTimings& timings) {
        onCreateReply(op, ok, status, body, headers, timings);
      },
      0, nullptr, timeoutMs);
  // A refused request would otherwise leave the leg waiting for ever.
  if (id == 0) deliverFailure(op, std::string());
}

// Creates and teardowns awaiting their answers.
VornInFlight& pendingExchanges() {
  // Never freed, so a PendingExchange destroyed while the process exits still finds its counter.
  static auto* exchanges = new VornInFlight;
  return *exchanges;
}

// State of one teardown across its attempts. `pending` is a shared pointer so that the last DELETE
// can hold it on its own after this object is gone.
struct TeardownOp {
  // Until the last of its requests' completions is gone: run, dropped with a thread that stopped, or refused.
  std::shared_ptr<VornSignaling::PendingExchange> pending = std::make_shared<VornSignaling::PendingExchange>();
  std::string url;
  std::string authorization;  // the header line
  std::vector<std::string> headers;
  std::string body;
  rtc::TaskThread* thread = nullptr;
  VornSignaling::DoneCallback done;
  VornSignaling::Services services;
  int64_t deadlineMs = 0;
  int attempts = 0;

  void finish() {
    if (done) done();
  }
};

// The statistics had their budget and the service did not answer in it (a
// busy service, a busy machine): the session must still end. One DELETE
// without them, under the client's own timeouts; the caller does not wait,
// and its answer comes on the HTTP loop (the caller's thread may be gone).
void sendLastDelete(const std::shared_ptr<TeardownOp>& op) {
  info("VornSignaling::teardown unanswered within its budget, deleting {} without statistics", op->url);
  // Builds its own headers, since op->headers names the JSON type of the body left out here. The
  // callback holds only the address and `pending`, so the caller's `done` is not kept waiting
  // while the exchange still counts as open.
  op->services.http->request(
      HttpMethod::DELETE, op->url, {"Content-Type: application/sdp", op->authorization}, std::string(),
      [url = op->url, pending = op->pending](bool ok, int status, const std::string&, const HttpHeaders&,
                                             const HttpTimings&) {
        if (!ok || status < 200 || status > 299)
          warn("VornSignaling::teardown last delete {} ok={} http={}", url, ok, status);
      },
      0, op->services.http->eventThread(), 0);
}

// Sends the DELETE and ends in finish() once. With a body, a first transient failure runs this
// again and a second goes to sendLastDelete(). If the first fails after 300 ms, the repeat has
// about 900 ms; if it used up the whole budget, the rerun goes straight to the last DELETE.
void runTeardown(const std::shared_ptr<TeardownOp>& op) {
  const int64_t left = op->deadlineMs - op->services.steadyMs();
  if (op->url.empty()) {
    op->finish();
    return;
  }
  // Must come before the request, because a timeout of 0 there selects the client's own timeouts
  // instead of ending at once.
  if (!op->body.empty() && left < 1) {
    sendLastDelete(op);
    op->finish();
    return;
  }
  ++op->attempts;
  const long long id = op->services.http->request(
      HttpMethod::DELETE, op->url, op->headers, op->body,
      [op](bool ok, int status, const std::string&, const HttpHeaders&, const HttpTimings&) {
        // No HTTP status, a request timeout or a server error may pass; other replies are taken as
        // final.
        const bool transient = status == 0 || status == 408 || (status >= 500 && status <= 599);
        if (op->attempts == 1 && !op->body.empty() && transient) {
          // Returns without finish(), which the rerun calls; calling it here too would run `done`
          // twice.
          runTeardown(op);
          return;
        }
        if (!op->body.empty() && transient) sendLastDelete(op);
        debug("VornSignaling::teardown done ok={} http={}", ok, status);
        // Only a teardown with statistics is held to the budget; a plain one has the client's own
        // timeouts.
        op->finish();
      },
      0, op->thread, op->body.empty() ? 0 : static_cast<long>(left));
  // A refused request brings no reply, so the caller must be released here.
  if (id == 0) op->finish();
}

}  // namespace

VornSignaling::Services VornSignaling::defaultServices() {
  Services services;
  services.http = AsyncCurlClient::instance();
  services.timer = Timer::instance();
  services.steadyMs = [] {
    using namespace std::chrono;
    // Deadlines are measured on this clock because it does not jump when the system time is set.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  };
  services.wallMs = [] { return utils::getTimeInMilliseconds(); };
  return services;
}

// Percent-encodes every byte outside the unreserved URL characters. A slash in a room name becomes
// %2F and so stays within one path segment. The loop variable is unsigned so that UTF-8 bytes
// above 127 give valid indexes into kHex.
std::string VornSignaling::urlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// `tracks` and `connection_attempt` are always present, even when `tracks` is empty; the other two
// are left out when empty.
std::string VornSignaling::sessionQuery(const std::string& tracks, const std::string& client,
                                        const std::string& viewingSessionId, bool reconnect) {
  std::string query = "tracks=" + urlEncode(tracks);
  if (!client.empty()) query += "&client=" + urlEncode(client);
  if (!viewingSessionId.empty()) query += "&viewing_session_id=" + urlEncode(viewingSessionId);
  query += reconnect ? "&connection_attempt=reconnect" : "&connection_attempt=initial";
  return query;
}

std::string VornSignaling::sessionUrl(const SessionRequest& request) {
  return request.baseUrl + "/session/" + urlEncode(request.room) + "/" + urlEncode(request.uid) + "?" +
         sessionQuery(request.tracks, request.client, request.viewingSessionId, request.reconnect);
}

std::string VornSignaling::sessionDeleteUrl(const std::string& baseUrl, const std::string& room,
                                            const std::string& sessionId, const std::string& location) {
  // Origins are compared as text, so one that spells out the default port differs from one that
  // omits it and the built path is used. A base address that is not https never matches.
  if (!location.empty() && !httpsOrigin(location).empty() && httpsOrigin(location) == httpsOrigin(baseUrl))
    return location;
  if (!sessionId.empty() && !baseUrl.empty() && !room.empty())
    return baseUrl + "/session/" + urlEncode(room) + "/" + urlEncode(sessionId);
  return {};
}

// `onResult` runs on `thread` when one is given. If that is the current thread and the request is
// refused, it runs before this function returns. It is not called at all once the owner is gone or
// the session is no longer wanted.
void VornSignaling::sessionCreate(const SessionRequest& request, rtc::TaskThread* thread, long long ownerToken,
                                  ResultCallback onResult, WantedPredicate stillWanted, RetryCallback onRetry,
                                  const Services& services) {
  auto op = std::make_shared<CreateOp>();
  op->request = request;
  op->url = sessionUrl(request);
  op->headers = {"Content-Type: application/sdp", "Authorization: Bearer " + request.token};
  if (!request.region.empty()) op->headers.push_back("X-RTC-Region: " + request.region);
  if (!request.failedVia.empty()) op->headers.push_back("X-RTC-Failed-Via: " + request.failedVia);
  op->thread = thread;
  op->ownerToken = ownerToken;
  op->onResult = std::move(onResult);
  op->stillWanted = std::move(stillWanted);
  op->onRetry = std::move(onRetry);
  op->services = services;
  debug("VornSignaling::sessionCreate url={}", op->url);
  // Set once, before the first attempt, so time spent in thread queues and retry waits counts
  // towards the deadline.
  op->startMs = services.steadyMs();
  runAttempt(op);
}

int64_t VornSignaling::retryAfterMs(const std::string& text, int64_t wallMs) {
  constexpr int64_t kMaxSeconds = 86400;
  if (text.empty()) return 1000;
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // The whole text must be a number: "2.5" gives 2,500 ms, and a huge value is cut to a day before
  // the conversion to an integer.
  if (end && *end == '\0' && end != text.c_str() && seconds >= 0) {
    return static_cast<int64_t>(std::min(seconds, double(kMaxSeconds)) * 1000);
  }
  const time_t date = curl_getdate(text.c_str(), nullptr);
  if (date < 0) return 1000;
  // Clamped in seconds first: a date past year 292,278,994 has no int64 milliseconds.
  const int64_t dateSeconds = std::min<int64_t>(date, std::numeric_limits<int64_t>::max() / 1000);
  if (dateSeconds - wallMs / 1000 > kMaxSeconds) return kMaxSeconds * 1000;
  // A past date gives 0, and the rest is cut to whole seconds: a date at second 10 with the clock
  // at 7,300 ms is 2,700 ms away and gives 2,000.
  return std::max<int64_t>(0, dateSeconds * 1000 - wallMs) / 1000 * 1000;
}

// Decides whether a rejected create may be repeated. A 429 or 503 must name a known admission
// reason, and a JSON body can still veto with `retryable` false; a missing or non-boolean value
// permits it. Plain-text reasons, and with them the 502 case, count only if the caller allows
// them, as the batcher does for its per-item errors.
bool VornSignaling::retryableCreateRejection(int status, const std::string& body, bool allowPlainReason) {
  if (status == 429 || status == 503) {
    if (allowPlainReason && isAdmissionReason(body)) return true;
    Json::Value root;
    if (!parseJson(body, root, JsonReadRules{16})) return false;
    if (!root.isObject() || !root["error"].isString() || !isAdmissionReason(root["error"].asString())) return false;
    const Json::Value& retryable = root["retryable"];
    return !retryable.isBool() || retryable.asBool();
  }
  if (status == 502) return allowPlainReason && body.rfind("transport unreachable: ", 0) == 0;
  return false;
}

// Deletes a session that was created but will not be used. Failed results, and those from which no
// delete address can be built, are ignored, so callers may pass any result.
void VornSignaling::discardSession(const SessionRequest& request, const SessionResult& result,
                                   const Services& services) {
  if (!result.ok) return;
  const std::string url = sessionDeleteUrl(request.baseUrl, request.room, result.sessionId, result.location);
  if (url.empty()) return;
  info("VornSignaling: closing abandoned session room={} session={}", request.room, result.sessionId);
  std::string body = request.closeReport ? request.closeReport->copy() : std::string();
  if (!body.empty()) {
    Json::Value report;
    std::string errors;
    // Only a report holding a statistics object gets the signaling details of this create added;
    // any other text is sent as saved.
    if (parseJson(body, report, {}, &errors) && report.isObject() && report["__rtc_connect_stats"].isObject()) {
      writeConnectDiagnostics(report["__rtc_connect_stats"], result.eoLogUuid, result.timings);
      body = vornWriteCompact(report);
    }
  }
  // Nobody waits for this teardown, so it has neither thread nor callback; its PendingExchange
  // still keeps it counted.
  teardown(url, request.token, body, nullptr, DoneCallback(), services);
}

void VornSignaling::teardown(const std::string& url, const std::string& token, const std::string& body,
                             rtc::TaskThread* thread, DoneCallback done, const Services& services) {
  auto op = std::make_shared<TeardownOp>();
  op->url = url;
  op->authorization = "Authorization: Bearer " + token;
  op->headers = {body.empty() ? "Content-Type: application/sdp" : "Content-Type: application/json",
                 op->authorization};
  op->body = body;
  op->thread = thread;
  op->done = std::move(done);
  op->services = services;
  // The budget starts here and is not renewed for the repeat.
  op->deadlineMs = services.steadyMs() + kTeardownBudgetMs;
  runTeardown(op);
}

// The object's lifetime is the count: one is added here and taken away in the destructor. Copying
// is deleted, as a copy would subtract without having added.
VornSignaling::PendingExchange::PendingExchange() { pendingExchanges().add(1); }

VornSignaling::PendingExchange::~PendingExchange() { pendingExchanges().add(-1); }

bool VornSignaling::waitForSessionExchanges(std::chrono::milliseconds limit) {
  return pendingExchanges().waitForNone(limit);
}

// Adds only what was measured, so a missing field means unknown or not applicable, not zero.
void VornSignaling::writeConnectDiagnostics(Json::Value& stats, const std::string& eoLogUuid,
                                            const HttpTimings& timings) {
  if (!eoLogUuid.empty()) stats["eo_log_uuid"] = eoLogUuid;
  if (!timings.peerIp.empty()) stats["signaling_peer_ip"] = timings.peerIp;
  if (!timings.dnsAddresses.empty()) {
    Json::Value ips(Json::arrayValue);
    for (const auto& ip : timings.dnsAddresses) ips.append(ip);
    stats["signaling_dns_ips"] = ips;
  }
  // A reused connection takes precedence over a cache hit, since it needed no lookup. With
  // neither, the source is left out.
  if (timings.connectionReused) {
    stats["signaling_dns_source"] = "connection_reused";
  } else if (timings.dnsCacheHit) {
    stats["signaling_dns_source"] = "dns_cache";
  }
  if (timings.dnsMs > 0) stats["signaling_dns_ms"] = timings.dnsMs;
  if (timings.tcpMs > 0) stats["signaling_tcp_ms"] = timings.tcpMs;
  if (timings.tlsMs > 0) stats["signaling_tls_ms"] = timings.tlsMs;
  // The total decides for all three, so the header and body times are written even when they are
  // 0.
  if (timings.totalMs > 0) {
    stats["signaling_headers_ms"] = timings.headersMs;
    stats["signaling_body_ms"] = timings.bodyMs;
    stats["signaling_total_ms"] = timings.totalMs;
  }
}

}  // namespace corvane
