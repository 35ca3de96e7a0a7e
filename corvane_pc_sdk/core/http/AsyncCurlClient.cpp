/*
 * Runs HTTP requests from any thread on one event-loop thread that drives libcurl. Callers put a
 * request into a queue and wake the loop, which configures it through CurlTransfer, adds it to the
 * multi handle, collects its result and delivers it to the target thread. The mutex guards the
 * queue, the two request maps and the statistics, and is not held while callbacks run. Cancelling
 * only marks a request, while owner tokens are checked again at delivery.
 */
#include "core/http/AsyncCurlClient.h"

#include "core/http/CurlTransfer.h"
#include "core/engine/Log.h"
#include "core/engine/RtcLog.h"
#include "rtc/TaskThread.h"

#include <chrono>
#include <exception>

namespace corvane {
namespace {

constexpr long kMaxConnections = 100;
// Upper bound of one wait; a wakeup from enqueue or the destructor cuts it short.
constexpr int kPollTimeoutMs = 1000;

// Monotonic, so durations are not disturbed when the system clock is set.
int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* methodName(HttpMethod method) {
  switch (method) {
    case HttpMethod::POST: return "POST";
    case HttpMethod::DELETE: return "DELETE";
    default: return "GET";
  }
}

}  // namespace

AsyncCurlClient* AsyncCurlClient::instance() {
  static AsyncCurlClient* client = new AsyncCurlClient();  // lives for the process
  return client;
}

AsyncCurlClient::AsyncCurlClient() {
  debug("AsyncCurlClient: Initializing...");
  CURLcode rc = curl_global_init(CURL_GLOBAL_ALL);
  if (rc != CURLE_OK) debug("AsyncCurlClient: curl_global_init failed: {}", curl_easy_strerror(rc));
  multi_ = curl_multi_init();
  if (!multi_) {
    debug("AsyncCurlClient: curl_multi_init failed!");
    return;
  }
  // The first option bounds the connections kept for reuse, the second those open at once.
  // Transfers beyond the second limit wait inside libcurl.
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kMaxConnections);
  curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, kMaxConnections);
  eventThread_ = rtc::TaskThread::create("curl_event_loop", RtcLog::taskThreadCallback());
  eventThread_->start();
  debug("AsyncCurlClient: Event thread started");
  // The loop is one task that returns only on shutdown, so no other task posted to this thread
  // gets a turn meanwhile.
  eventThread_->post([this] { eventLoop(); });
  debug("AsyncCurlClient initialized successfully");
}

AsyncCurlClient::~AsyncCurlClient() {
  // Teardown order: stop the loop and join its thread first, so nothing
  // touches libcurl while the handles are cleaned up.
  shuttingDown_ = true;
  // Without the wakeup the loop could sit in its poll for up to a second before it sees the flag.
  if (multi_) curl_multi_wakeup(multi_);
  if (eventThread_) eventThread_->stop();
  // Transfers still under way end here without a callback. Each easy handle has to leave the multi
  // handle before it is cleaned up.
  for (auto& [easy, request] : requestsInTransfer_) {
    curl_multi_remove_handle(multi_, easy);
    curl_easy_cleanup(easy);
    request->easy = nullptr;
  }
  requestsInTransfer_.clear();
  if (multi_) curl_multi_cleanup(multi_);
  curl_global_cleanup();
  debug("AsyncCurlClient destroyed");
}

long long AsyncCurlClient::post(const std::string& url, const std::vector<std::string>& headers,
                                const std::string& body, SimpleCallback callback, long long ownerToken,
                                rtc::TaskThread* targetThread) {
  // Ids start at 1, so 0 cannot be mistaken for a request.
  if (refused("post", static_cast<bool>(callback))) return 0;
  auto request = std::make_shared<RequestInfo>();
  request->url = url;
  request->headerLines = headers;
  request->body = body;
  request->simpleCallback = std::move(callback);
  request->method = HttpMethod::POST;
  request->isPost = true;
  request->ownerToken = ownerToken;
  request->targetThread = targetThread;
  long long id = enqueue(request);
  debug("AsyncCurlClient::post requestId={} url={}", id, url);
  return id;
}

long long AsyncCurlClient::get(const std::string& url, const std::vector<std::string>& headers,
                               SimpleCallback callback, long long ownerToken, rtc::TaskThread* targetThread) {
  if (refused("get", static_cast<bool>(callback))) return 0;
  auto request = std::make_shared<RequestInfo>();
  request->url = url;
  request->headerLines = headers;
  request->simpleCallback = std::move(callback);
  request->ownerToken = ownerToken;
  request->targetThread = targetThread;
  long long id = enqueue(request);
  debug("AsyncCurlClient::get requestId={} url={}", id, url);
  return id;
}

long long AsyncCurlClient::request(HttpMethod method, const std::string& url, const std::vector<std::string>& headers,
                                   const std::string& body, FullCallback callback, long long ownerToken,
                                   rtc::TaskThread* targetThread, long timeoutMs, unsigned long maxResponseSize) {
  if (refused("request", static_cast<bool>(callback))) return 0;
  // Any other value becomes GET, so the log line and the transfer agree on the method.
  if (method != HttpMethod::POST && method != HttpMethod::DELETE) method = HttpMethod::GET;
  auto request = std::make_shared<RequestInfo>();
  request->url = url;
  request->headerLines = headers;
  request->body = body;
  // On a POST, a full callback also makes CurlTransfer gather peer, DNS and connection timings.
  request->fullCallback = std::move(callback);
  request->method = method;
  request->isPost = method == HttpMethod::POST;
  request->ownerToken = ownerToken;
  request->targetThread = targetThread;
  request->timeoutMs = timeoutMs;
  request->maxResponseSize = maxResponseSize;
  // The limit has to be in place before enqueue, since the loop may start the request at once.
  request->response = ResponseCapture(maxResponseSize);
  long long id = enqueue(request);
  debug("AsyncCurlClient::request requestId={} method={} url={}", id, methodName(method), url);
  return id;
}

bool AsyncCurlClient::refused(const char* operation, bool hasCallback) const {
  if (!hasCallback) {
    debug("AsyncCurlClient::{} callback is null", operation);
    return true;
  }
  if (shuttingDown_) {
    debug("AsyncCurlClient::{} rejected, shutting down", operation);
    return true;
  }
  return false;
}

long long AsyncCurlClient::enqueue(std::shared_ptr<RequestInfo> request) {
  // Must be looked up here, on the caller's thread; on the loop it would name the loop's own
  // thread. If it stays null, deliver runs the callback on the event loop.
  if (!request->targetThread) request->targetThread = rtc::TaskThread::current();
  request->queuedMs = steadyMs();
  long long id;
  {
    // The id, both entries and the count change under one lock, so the loop and the cancel calls
    // never see a half-registered request.
    std::lock_guard<std::mutex> lock(mutex_);
    id = request->id = nextRequestId_++;
    // Copies the pointer; the next line moves it away.
    requestsById_[id] = request;
    queue_.push_back(std::move(request));
    ++stats_.queued;
  }
  // A queued request starts now, not when the loop's current wait ends.
  if (multi_) curl_multi_wakeup(multi_);
  return id;
}

// Only sets a flag. startQueued drops a marked request before it starts, and processFinished
// discards its result after the transfer ends. An id that is unknown or already taken out of the
// map is ignored.
void AsyncCurlClient::cancelRequest(long long requestId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = requestsById_.find(requestId);
  if (it == requestsById_.end()) return;
  it->second->cancelled = true;
  debug("AsyncCurlClient::cancelRequest requestId={}", requestId);
}

void AsyncCurlClient::cancelRequestsByToken(long long ownerToken) {
  // Token 0 is the default for requests without an owner; without this check all of them would be
  // cancelled together.
  if (ownerToken == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  int count = 0;
  for (auto& [id, request] : requestsById_) {
    if (request->ownerToken != ownerToken) continue;
    request->cancelled = true;
    ++count;
  }
  if (count > 0) debug("AsyncCurlClient::cancelRequestsByToken token={} count={}", ownerToken, count);
}

long long AsyncCurlClient::registerLifecycle() { return tokens_->add(); }

void AsyncCurlClient::unregisterLifecycle(long long ownerToken) {
  if (ownerToken == 0) return;
  // The flag covers requests still queued or in transfer; removing the token covers results
  // already posted to a target thread.
  cancelRequestsByToken(ownerToken);
  tokens_->remove(ownerToken);
}

bool AsyncCurlClient::isLifecycleValid(long long ownerToken) const { return tokens_->isLive(ownerToken); }

AsyncCurlClient::Stats AsyncCurlClient::getStats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

// Each pass starts what is queued, lets libcurl advance its transfers, hands out the finished ones
// and then waits for socket activity or a wakeup. A libcurl error is logged and the loop carries
// on.
void AsyncCurlClient::eventLoop() {
  debug("AsyncCurlClient: Event loop starting...");
  debug("AsyncCurlClient event loop started");
  while (!shuttingDown_) {
    startQueued();
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi_, &running);
    if (mc != CURLM_OK) debug("AsyncCurlClient: curl_multi_perform error: {}", curl_multi_strerror(mc));
    processFinished();
    // Skips the wait when shutdown began during this pass.
    if (shuttingDown_) break;
    // Also idle, the poll returns at once on curl_multi_wakeup from enqueue.
    mc = curl_multi_poll(multi_, nullptr, 0, kPollTimeoutMs, nullptr);
    if (mc != CURLM_OK) debug("AsyncCurlClient: curl_multi_poll error: {}", curl_multi_strerror(mc));
  }
  debug("AsyncCurlClient event loop stopped");
}

void AsyncCurlClient::startQueued() {
  // Collected under the lock but started after it is released: addRequestToMulti locks the same
  // non-recursive mutex, and a failed start may run a callback that calls this client again.
  std::vector<std::shared_ptr<RequestInfo>> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& request : queue_) {
      // Cancelled before it started: it leaves the map and the count, and no callback runs.
      if (request->cancelled) {
        requestsById_.erase(request->id);
        if (stats_.queued > 0) --stats_.queued;
        continue;
      }
      ready.push_back(std::move(request));
    }
    queue_.clear();
  }
  for (auto& request : ready) addRequestToMulti(request);
}

// Undoes enqueue's bookkeeping for a request that could not start, which therefore counts neither
// as active nor as completed. The caller must not hold the mutex.
void AsyncCurlClient::dropRequest(const std::shared_ptr<RequestInfo>& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requestsById_.erase(request->id);
  if (stats_.queued > 0) --stats_.queued;
}

// Runs on the event loop. Each failure releases the easy handle if there is one, drops the request
// and only then delivers it as failed: code 2 without a usable handle, 3 for an empty URL,
// otherwise libcurl's multi code.
void AsyncCurlClient::addRequestToMulti(const std::shared_ptr<RequestInfo>& request) {
  debug("AsyncCurlClient: configuring request {} url={}", request->id, request->url);
  if (!multi_) {
    debug("AsyncCurlClient::addRequestToMulti: multi_handle_ is null for request {}", request->id);
    dropRequest(request);
    deliver(request, false, 2);
    return;
  }
  request->easy = curl_easy_init();
  if (!request->easy) {
    debug("AsyncCurlClient: curl_easy_init failed for request {}", request->id);
    dropRequest(request);
    deliver(request, false, 2);
    return;
  }
  if (request->url.empty()) {
    debug("AsyncCurlClient: URL is empty for request {}", request->id);
    curl_easy_cleanup(request->easy);
    request->easy = nullptr;
    dropRequest(request);
    deliver(request, false, 3);
    return;
  }
  CurlTransfer::configure(*request);
  // Header and total times count from here, so they leave out the time spent in the queue.
  request->startNs = CurlTransfer::steadyNs();
  CURLMcode mc = curl_multi_add_handle(multi_, request->easy);
  if (mc != CURLM_OK) {
    debug("AsyncCurlClient: curl_multi_add_handle failed: {} for request {}", curl_multi_strerror(mc), request->id);
    curl_easy_cleanup(request->easy);
    request->easy = nullptr;
    dropRequest(request);
    deliver(request, false, static_cast<unsigned int>(mc));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // This entry keeps the request alive while libcurl holds raw pointers into it. Adding it after
    // curl_multi_add_handle is early enough, because transfers advance only in curl_multi_perform
    // on this same thread.
    requestsInTransfer_[request->easy] = request;
    ++stats_.active;
    if (stats_.queued > 0) --stats_.queued;
  }
  debug("AsyncCurlClient: added request {} to multi", request->id);
}

void AsyncCurlClient::processFinished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // Both values are copied out first, since the message does not outlive the removal of its
    // handle.
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    std::shared_ptr<RequestInfo> request;
    bool cancelled = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = requestsInTransfer_.find(easy);
      if (it != requestsInTransfer_.end()) {
        // Taken out under the lock and handled after it, so a callback run from here can queue or
        // cancel requests without a deadlock.
        request = std::move(it->second);
        requestsInTransfer_.erase(it);
        requestsById_.erase(request->id);
        --stats_.active;
        ++stats_.completed;
        // Counted from enqueue, so it includes the wait in the queue. Cancelled transfers are
        // counted too.
        stats_.totalDurationMs += steadyMs() - request->queuedMs;
        cancelled = request->cancelled;
      }
    }
    if (!request) {
      curl_multi_remove_handle(multi_, easy);
      curl_easy_cleanup(easy);
      continue;
    }
    if (cancelled) {
      debug("AsyncCurlClient: request {} was cancelled", request->id);
    } else {
      // Has to come before the handle is cleaned up, as it reads status and timings from it, and
      // before deliver, as the callback receives them.
      CurlTransfer::finish(*request, result, facts_);
      deliver(request, result == CURLE_OK, static_cast<unsigned int>(result));
    }
    curl_multi_remove_handle(multi_, easy);
    curl_easy_cleanup(easy);
    request->easy = nullptr;
  }
}

// The owner is checked here and again when a posted task runs, because it may unregister in
// between.
void AsyncCurlClient::deliver(const std::shared_ptr<RequestInfo>& request, bool ok, unsigned int code) {
  if (!tokens_->isLive(request->ownerToken)) {
    debug("AsyncCurlClient: lifecycle invalid for request {}", request->id);
    return;
  }
  rtc::TaskThread* target = request->targetThread;
  // The loop occupies its own thread: a task posted there would never run.
  if (target == eventThread_.get()) target = nullptr;
  if (!target) {
    invoke(*request, ok, code);
    return;
  }
  // Captures the tokens and the request by shared pointer and not this, so the task can still run
  // after the client is destroyed.
  target->post([tokens = tokens_, request, ok, code] {
    if (!tokens->isLive(request->ownerToken)) return;  // unregistered since it was posted
    invoke(*request, ok, code);
  });
}

// Only the simple callback receives code; the full one gets the HTTP status, headers and timings
// instead.
void AsyncCurlClient::invoke(RequestInfo& request, bool ok, unsigned int code) {
  try {
    if (request.fullCallback)
      request.fullCallback(ok, request.status, request.response.body(), request.response.headers(), request.timings);
    else if (request.simpleCallback)
      request.simpleCallback(ok, code, request.response.body());
  } catch (const std::exception& e) {
    // The caller's failure must not end the event loop or the target thread.
    error("AsyncCurlClient: callback of request {} threw: {}", request.id, e.what());
  } catch (...) {
    error("AsyncCurlClient: callback of request {} threw", request.id);
  }
}

}  // namespace corvane
