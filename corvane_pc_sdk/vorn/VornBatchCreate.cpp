/*
 * Creates many sessions with one gzip-compressed POST and returns one result per item, in the
 * order of the items. sessionCreateBatch builds the body and a shared BatchOp, sendBatch posts it
 * and repeats a transport failure once, and onBatchReply unpacks the answer. The callbacks share
 * ownership of the BatchOp, so it lives until the last attempt is answered. The flag given to the
 * caller speaks for the batch as a whole; each result carries its own ok and status.
 */
#include <exception>
#include <memory>

#include "VornGzip.h"
#include "VornJson.h"
#include "VornSignaling.h"
#include "core/engine/JsonRead.h"
#include "core/engine/Log.h"
#include "core/engine/Timer.h"
#include "core/http/AsyncCurlClient.h"

namespace corvane {
namespace {

// Bounds the inflated reply at 67108864 bytes, since a small gzip body can expand to a far larger
// text.
constexpr size_t kReplyCap = 64 * 1024 * 1024;

struct BatchOp {
  // Until its answer is handled: the sessions of legs gone meanwhile are discarded then.
  VornSignaling::PendingExchange pending;
  std::string url;
  std::vector<std::string> headers;
  std::string body;
  size_t count = 0;
  rtc::TaskThread* thread = nullptr;
  long long ownerToken = 0;
  VornSignaling::BatchCallback done;
  VornSignaling::Services services;
};

// One header speaks for the whole request, so two different regions, such as "a" followed by "b",
// give an empty string and the header is left out.
std::string regionHeader(const std::vector<VornSignaling::BatchSessionItem>& items) {
  std::string reference;
  for (const auto& item : items) {
    if (reference.empty()) {
      reference = item.region;
    } else if (item.region != reference) {
      return std::string();
    }
  }
  return reference;
}

// A batch-level failure carries no results. Its status can still be 200, when the reply arrived
// but could not be read.
void failBatch(const std::shared_ptr<BatchOp>& op, int status) { op->done(false, status, {}); }

void onBatchReply(const std::shared_ptr<BatchOp>& op, int status, const std::string& body, const HttpHeaders& headers,
                  const HttpTimings& timings) {
  std::string json;
  // Plain JSON fails here as well, because the inflater demands a gzip or zlib header.
  if (!vornGzipDecompress(body, json, kReplyCap) || json.empty()) {
    error("VornSignaling::sessionCreateBatch gunzip failed n={}", op->count);
    return failBatch(op, status);
  }
  Json::Value root;
  std::string errors;
  if (!parseJson(json, root, {}, &errors) || !root.isObject() || !root.isMember("results")) {
    error("VornSignaling::sessionCreateBatch json parse fail: {}", errors);
    return failBatch(op, status);
  }
  // Sized by the request, not the reply: an item the service leaves out keeps a default result.
  std::vector<VornSignaling::SessionResult> results(op->count);
  std::string logUuid = headers.get("eo-log-uuid");
  // An overlong id is dropped whole rather than cut to a misleading prefix.
  if (logUuid.size() > 128) logUuid.clear();
  size_t created = 0;
  try {
    for (const Json::Value& element : root["results"]) {
      if (!element.isObject()) continue;
      const Json::Int64 index = element.get("index", 0).asInt64();
      // The index comes from the reply and addresses the vector, so it must be checked first: with
      // three items, -1 and 3 are skipped.
      if (index < 0 || static_cast<size_t>(index) >= op->count) continue;
      VornSignaling::SessionResult& result = results[static_cast<size_t>(index)];
      // When an index comes twice, the later element wins and keeps nothing of the earlier one.
      result = VornSignaling::SessionResult();
      result.status = element.get("status", 0).asInt();
      result.ok = element.get("ok", false).asBool();
      result.eoLogUuid = logUuid;
      result.timings = timings;
      if (result.ok) {
        result.answer = element.get("answer", "").asString();
        result.location = element.get("location", "").asString();
        result.sessionId = element.get("session_id", "").asString();
        ++created;
      } else {
        result.error = element.get("error", "").asString();
        const Json::Value& answer = element["answer"];
        // Answer text that marks a rejection as retryable replaces the error text, so whoever gets
        // the result can recognize it.
        if (answer.isString() &&
            VornSignaling::retryableCreateRejection(result.status, answer.asString(), false)) {
          result.error = answer.asString();
        }
        warn("VornSignaling::sessionCreateBatch item[{}] status={} error={}", index, result.status, result.error);
      }
    }
  } catch (const std::exception& e) {
    error("VornSignaling::sessionCreateBatch malformed item: {}", e.what());
    // One member of the wrong type, such as a status that is an object, fails the whole batch,
    // including items already read.
    return failBatch(op, status);
  }
  info("VornSignaling::sessionCreateBatch done n={} ok={}", op->count, created);
  op->done(true, status, results);
}

// Attempt 0 is the first try and 1 the retry; each path either schedules the retry or completes
// the batch.
void sendBatch(const std::shared_ptr<BatchOp>& op, int attempt) {
  const long long id = op->services.http->request(
      HttpMethod::POST, op->url, op->headers, op->body,
      [op, attempt](bool ok, int status, const std::string& body, const HttpHeaders& headers,
                    const HttpTimings& timings) {
        // Only a failure without any HTTP status is repeated. An answer such as 503 fails at once,
        // and so does a second transport failure.
        if (attempt == 0 && !ok && status == 0) {
          warn("VornSignaling::sessionCreateBatch transport failure (attempt 1) — retrying once n={}", op->count);
          op->services.timer->addTask(200, [op] { sendBatch(op, 1); }, 0);
          return;
        }
        // Success means exactly 200; the logged body is cut to 300 bytes.
        if (!ok || status != 200) {
          error("VornSignaling::sessionCreateBatch batch-level failure ok={} http={} body={}", ok, status,
                body.substr(0, 300));
          return failBatch(op, status);
        }
        onBatchReply(op, status, body, headers, timings);
      },
      op->ownerToken, op->thread);
  // A refused request still owes its caller the one completion.
  if (id == 0) failBatch(op, 0);
}

}  // namespace

void VornSignaling::sessionCreateBatch(const std::string& baseUrl, const std::vector<BatchSessionItem>& items,
                                       rtc::TaskThread* thread, long long ownerToken, BatchCallback done,
                                       const Services& services) {
  // An empty list succeeds at once: done runs inside this call, before it returns, and no request
  // is sent.
  if (items.empty()) {
    done(true, 0, {});
    return;
  }
  Json::Value sessions(Json::arrayValue);
  // The array keeps the order of items, which the index in each reply element refers to.
  for (const auto& item : items) {
    Json::Value element(Json::objectValue);
    element["offer"] = item.offer;
    element["query"] = sessionQuery(item.tracks, item.client, item.viewingSessionId, item.reconnect);
    element["resource_id"] = item.room + "/" + item.uid;
    element["token"] = item.token;
    sessions.append(element);
  }
  Json::Value root(Json::objectValue);
  root["sessions"] = sessions;
  const std::string json = vornWriteCompact(root);
  auto op = std::make_shared<BatchOp>();
  if (!vornGzipCompress(json, op->body)) {
    error("VornSignaling::sessionCreateBatch gzip compress failed n={}", items.size());
    done(false, 0, {});
    return;
  }
  op->url = baseUrl + "/session/batch";
  op->headers = {"Content-Type: application/json"};
  const std::string region = regionHeader(items);
  if (!region.empty()) op->headers.push_back("X-RTC-Region: " + region);
  op->count = items.size();
  op->thread = thread;
  op->ownerToken = ownerToken;
  // Moved only here, because the early exits above still call done themselves.
  op->done = std::move(done);
  // The operation keeps its own Services, as the retry and the reply come after this call has
  // returned.
  op->services = services;
  info("VornSignaling::sessionCreateBatch POST n={} gzip={}B json={}B", items.size(), op->body.size(), json.size());
  sendBatch(op, 0);
}

}  // namespace corvane
