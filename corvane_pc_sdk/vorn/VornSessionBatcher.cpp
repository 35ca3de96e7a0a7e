/*
 * Collects session creates from many legs and sends them together, then gives each leg its own
 * answer back. submit() queues entries under mutex_, and either the announced count or the
 * merge-window timer takes the whole queue to dispatch(). That method groups the entries by base
 * address and sends them in chunks. Each chunk's reply enters onChunk(), which either sends its
 * legs back to single creates or spreads the results over time through route(). Dispatching and
 * routing run without the lock, which guards only the queue, the expected total, the timer flag
 * and the breaker time.
 */
#include "VornSessionBatcher.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/engine/Log.h"
#include "core/engine/Timer.h"
#include "core/http/AsyncCurlClient.h"
#include "rtc/TaskThread.h"

namespace corvane {
namespace {

constexpr size_t kChunkSize = 1000;
constexpr int kMergeWindowMs = 100;
constexpr int64_t kBreakerMs = 60000;

}  // namespace

// Shared by the chunk callbacks and delayed routing tasks of one dispatch, so it lives until the
// last of them is gone. `entries` is not changed once dispatch() has filled it, so positions into
// it stay valid without a lock. `dispatched` is atomic because results can be routed from
// different threads.
struct VornSessionBatcher::BatchCtx {
  std::vector<Entry> entries;
  std::atomic<int32_t> dispatched{0};
  int32_t total = 0;
  uint64_t seq = 0;
  int64_t startMs = 0;
};

VornSessionBatcher* VornSessionBatcher::instance() {
  // Held in a shared pointer because submit() and dispatch() call shared_from_this().
  static auto* batcher = new std::shared_ptr<VornSessionBatcher>(new VornSessionBatcher());  // lives for the process
  return batcher->get();
}

VornSessionBatcher::VornSessionBatcher(VornSignaling::Services services) : services_(std::move(services)) {
  const char* setting = std::getenv("VORN_SESSION_BATCH");
  // Only the exact text "off" disables batching; an unset variable or any other value leaves it
  // on.
  enabled_ = !(setting && std::strcmp(setting, "off") == 0);
  info("VornSessionBatcher init enabled={} (VORN_SESSION_BATCH)", enabled_);
}

// Zero means no announced number, so only the merge window flushes. The value stays in force for
// later batches, and entries already queued are compared with it only at the next submit().
void VornSessionBatcher::setExpectedTotal(size_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  expectedTotal_ = total;
  info("VornSessionBatcher expectedTotal={}", total);
}

// Once the minute has passed, the first caller clears the breaker and batching resumes; another
// failed chunk opens it again. Only submit() asks, so entries already queued when it opens still
// go out as a batch.
bool VornSessionBatcher::circuitOpen() {
  if (circuitOpenUntilMs_ == 0) return false;
  if (nowMs() < circuitOpenUntilMs_) return true;
  circuitOpenUntilMs_ = 0;
  info("VornSessionBatcher circuit half-open — retrying batch");
  return false;
}

bool VornSessionBatcher::submit(VornLegWeak leg, uint64_t round, const VornSignaling::SessionRequest& request,
                                rtc::TaskThread* replyThread, long long lifecycleToken) {
  std::vector<Entry> complete;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_ || circuitOpen()) return false;
    pending_.push_back(Entry{std::move(leg), round, request, replyThread, lifecycleToken});
    if (expectedTotal_ != 0 && pending_.size() >= expectedTotal_) {
      info("VornSessionBatcher collect-all complete n={}", pending_.size());
      complete.swap(pending_);
      // The armed timer task is not cancelled. It still runs flush(), which does nothing on an
      // empty queue or takes newer entries before their full window is over.
      timerArmed_ = false;
    } else if (!timerArmed_) {
      timerArmed_ = true;
      services_.timer->addTask(kMergeWindowMs, [self = shared_from_this()] {
        info("VornSessionBatcher merge-window flush");
        self->flush();
      }, 0);
    }
  }
  // Sent after the lock is released, so other legs can submit meanwhile and onChunk() can take the
  // same non-recursive mutex.
  if (!complete.empty()) {
    info("VornSessionBatcher flush size={} (threshold)", complete.size());
    dispatch(std::move(complete));
  }
  return true;
}

void VornSessionBatcher::flush() {
  std::vector<Entry> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timerArmed_ = false;
    taken.swap(pending_);
  }
  if (!taken.empty()) dispatch(std::move(taken));
}

void VornSessionBatcher::dispatch(std::vector<Entry> entries) {
  auto ctx = std::make_shared<BatchCtx>();
  for (auto& entry : entries) {
    // Legs that went away or whose lifecycle ended while queued are dropped here, before a session
    // is made for them.
    if (!entry.leg.expired() && services_.http->isLifecycleValid(entry.lifecycleToken)) {
      ctx->entries.push_back(std::move(entry));
    }
  }
  if (ctx->entries.empty()) return;
  // fetch_add returns the old value, so the first batch is number 1 and batchesDispatched() equals
  // the latest number given. A batch with no live entries uses none.
  ctx->seq = batchSeq_.fetch_add(1) + 1;
  ctx->startMs = nowMs();
  ctx->total = static_cast<int32_t>(ctx->entries.size());

  // bases[g] is the address of groups[g], which lists positions in ctx->entries. Three entries for
  // addresses one, two, one give the groups {0, 2} and {1}.
  std::vector<std::string> bases;
  std::vector<std::vector<size_t>> groups;
  for (size_t i = 0; i < ctx->entries.size(); ++i) {
    const std::string& base = ctx->entries[i].request.baseUrl;
    size_t g = 0;
    while (g < bases.size() && bases[g] != base) ++g;
    if (g == bases.size()) {
      bases.push_back(base);
      groups.emplace_back();
    }
    groups[g].push_back(i);
  }
  info("VornSessionBatcher batch[{}] dispatch n={} groups={}", ctx->seq, ctx->total, groups.size());

  for (size_t g = 0; g < groups.size(); ++g) {
    // For 2,500 entries on one address the ranges are 0–1000, 1000–2000 and 2000–2500, the end
    // excluded.
    for (size_t from = 0; from < groups[g].size(); from += kChunkSize) {
      const size_t to = std::min(groups[g].size(), from + kChunkSize);
      std::vector<size_t> positions(groups[g].begin() + static_cast<std::ptrdiff_t>(from),
                                    groups[g].begin() + static_cast<std::ptrdiff_t>(to));
      std::vector<VornSignaling::BatchSessionItem> items;
      items.reserve(positions.size());
      for (size_t position : positions) {
        const VornSignaling::SessionRequest& r = ctx->entries[position].request;
        items.push_back({r.room, r.uid, r.token, r.tracks, r.client, r.viewingSessionId, r.reconnect, r.region,
                         r.offer});
      }
      // No thread or owner token is given, since a batch belongs to no single leg; route() checks
      // each entry's own token. The callback keeps `positions` to match results to entries by
      // index.
      VornSignaling::sessionCreateBatch(
          bases[g], items, nullptr, 0,
          [self = shared_from_this(), ctx, positions](bool ok, int status,
                                                      const std::vector<VornSignaling::SessionResult>& results) {
            self->onChunk(ctx, positions, ok, status, results);
          },
          services_);
    }
  }
}

void VornSessionBatcher::onChunk(const std::shared_ptr<BatchCtx>& ctx, const std::vector<size_t>& positions, bool ok,
                                 int status, const std::vector<VornSignaling::SessionResult>& results) {
  info("VornSessionBatcher batch[{}] chunk http={} n/req={} n/resp={} elapsed={}ms", ctx->seq, status,
       positions.size(), results.size(), nowMs() - ctx->startMs);
  // A failed chunk falls back as a whole: the breaker opens for later submits, and each leg still
  // alive creates singly on its own task thread.
  if (!ok) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      circuitOpenUntilMs_ = nowMs() + kBreakerMs;
    }
    warn("VornSessionBatcher batch[{}] degraded to single-interface n={}", ctx->seq, positions.size());
    for (size_t position : positions) {
      const Entry& entry = ctx->entries[position];
      auto leg = entry.leg.lock();
      if (!leg) continue;
      VornLegWeak weak = leg;
      const VornSignaling::SessionRequest request = entry.request;
      const uint64_t round = entry.round;
      leg->taskThread()->post([weak, request, round] {
        if (auto alive = weak.lock()) alive->sessionCreateSingle(request, round);
      });
    }
    return;
  }
  size_t good = 0;
  size_t failed = 0;
  for (size_t i = 0; i < positions.size(); ++i) {
    VornSignaling::SessionResult result;
    if (i < results.size()) {
      result = results[i];
    } else {
      // A reply shorter than the chunk must still answer every leg. The text is no admission
      // reason, so route() hands it over as a failure and does not retry it.
      result.status = status == 0 ? 502 : status;
      result.error = "missing batch result";
    }
    (result.ok ? good : failed)++;
    const size_t position = positions[i];
    // Spreads the answers of a chunk so that its legs do not all start connecting at once. Index 0
    // goes immediately; index 999 waits 24,975 ms, or 9,990 ms in the small tier.
    const int delayMs = static_cast<int>(i) * (ctx->entries[position].request.smallTier ? 10 : 25);
    // A stopped timer (the program quitting) drops the task: the result is
    // routed at once then, or its session would stay open on the service.
    if (delayMs < 1 ||
        services_.timer->addTask(
            delayMs, [self = shared_from_this(), ctx, position, result] { self->route(ctx, position, result); },
            0) < 0)
      route(ctx, position, result);
  }
  info("VornSessionBatcher batch[{}] chunk done ok={} failed={}", ctx->seq, good, failed);
}

void VornSessionBatcher::route(const std::shared_ptr<BatchCtx>& ctx, size_t position,
                               const VornSignaling::SessionResult& result) {
  const Entry& entry = ctx->entries[position];
  if (!entry.leg.expired() && services_.http->isLifecycleValid(entry.lifecycleToken)) {
    const VornSignaling::Services services = services_;
    const VornLegWeak weak = entry.leg;
    const VornSignaling::SessionRequest request = entry.request;
    const uint64_t round = entry.round;
    const long long token = entry.lifecycleToken;
    // Liveness is checked again inside the task because the leg can go away while it is queued.
    // The values are copied because the task may outlive this call.
    const bool posted = entry.replyThread->post([weak, result, request, round, token, services] {
      auto leg = weak.lock();
      if (!leg || !services.http->isLifecycleValid(token)) {
        VornSignaling::discardSession(request, result, services);
      } else if (!result.ok && VornSignaling::retryableCreateRejection(result.status, result.error, true)) {
        leg->sessionCreateSingle(request, round);
      } else {
        leg->onSessionAnswer(result, request, round);
      }
    });
    // A stopped thread would leave the session open on the service.
    if (!posted) VornSignaling::discardSession(request, result, services);
  } else {
    VornSignaling::discardSession(entry.request, result, services_);
  }
  // Exactly one call sees the count reach the total, so the line is logged at most once. Entries
  // of a failed chunk are not counted.
  if (ctx->dispatched.fetch_add(1) + 1 == ctx->total) {
    info("VornSessionBatcher batch all dispatched n={}", ctx->total);
  }
}

}  // namespace corvane
