/*
 * Packs pads into a vector of slots, with at most one session a slot, while podSlots_ maps a pad
 * to the index of its slot. A start drops the pads that left, places the new ones, then starts
 * each session in use with its own share of the list. Later calls look up the map, or split a pad
 * list by slot, and forward to the sessions. The private helpers expect mutex_ to be held by their
 * caller, as std::mutex is not recursive.
 */
#include "batch/velk/BatchControlSessionVelkPool.h"

#include "core/engine/Log.h"
#include "velk_bridge/VelksdkManager.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace corvane {

BatchControlSessionVelkPool::BatchControlSessionVelkPool(BatchControlSessionVelksdkImpl::Deps sessionDeps)
    : sessionDeps_(std::move(sessionDeps)) {
  // Read once, so a later change of the variable does not reach this pool. Index 0 serves normal
  // starts and index 1 viewport preview.
  const uint64_t capacity = capacityFromEnvironment(std::getenv("VELK_BATCH_SESSION_STREAMS"));
  capacities_ = {capacity, capacity};
}

BatchControlSessionVelkPool::~BatchControlSessionVelkPool() { stopAll(); }

uint64_t BatchControlSessionVelkPool::capacityFromEnvironment(const char* text) {
  constexpr uint64_t kDefault = 200;
  if (!text) return kDefault;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would be
  // taken for a failure. "200x" fails on the leftover text and "501" on the range; both give 200.
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  const bool digits = end != text && std::isdigit(static_cast<unsigned char>(end[-1]));
  if (errno != 0 || !digits || *end != '\0' || value < 1 || value > 500) return kDefault;
  return static_cast<uint64_t>(value);
}

void BatchControlSessionVelkPool::startWithToken(const BatchPhoneConfig& config, const std::string& roomToken,
                                                 const std::string& accessInfo) {
  std::lock_guard<std::mutex> lock(mutex_);
  VelksdkManager::getInstance().cacheBatchCredentials(roomToken, accessInfo, config.podIdList);

  const std::set<std::string> group(config.podIdList.begin(), config.podIdList.end());
  // Collected first, because removeFromSlot erases from podSlots_ and would invalidate the
  // iterator of a loop over it.
  std::vector<std::string> leaving;
  for (const auto& [pad, slot] : podSlots_)
    if (!group.count(pad)) leaving.push_back(pad);
  for (const auto& pad : leaving) removeFromSlot(pad);

  const bool viewport = config.viewportPreview;
  const uint64_t cap = capacities_[viewport ? 1 : 0];
  // A viewport start passes over sessions that were alive before it and puts its new pads in
  // sessions made during this call. Slots appended later lie past the end of this vector, hence
  // the size test below.
  std::vector<bool> existing(slots_.size(), false);
  if (viewport)
    for (size_t i = 0; i < slots_.size(); ++i) existing[i] = slots_[i].session != nullptr;

  for (const auto& pad : config.podIdList) {
    if (podSlots_.count(pad)) continue;
    size_t chosen = slots_.size();
    // First fit: the lowest slot that is free or has room at the same capacity. On an empty pool
    // with a capacity of 200, 450 different pads fill slots with 200, 200 and 50.
    for (size_t i = 0; i < slots_.size(); ++i) {
      const Slot& slot = slots_[i];
      const bool fits = slot.session && !(i < existing.size() && existing[i]) && slot.capacity == cap &&
                        slot.pads.size() < cap;
      if (!slot.session || fits) {
        chosen = i;
        break;
      }
    }
    if (chosen == slots_.size()) slots_.emplace_back();
    Slot& slot = slots_[chosen];
    // A freed slot keeps its old capacity, so it is set anew. The session gets false for
    // credential caching, since the whole group was cached above.
    if (!slot.session) {
      slot.capacity = cap;
      slot.session =
          std::make_unique<BatchControlSessionVelksdkImpl>(false, static_cast<int>(cap), sessionDeps_);
      slot.session->setBatchControlObserver(observer_);
    }
    slot.pads.insert(pad);
    podSlots_[pad] = chosen;
  }

  // Split after the placing, so that shares has an entry for each slot. Pads that stayed are
  // included, because a session takes its list as the full new set.
  auto shares = splitBySlot(config.podIdList);
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (shares[i].empty() || !slots_[i].session) continue;
    BatchPhoneConfig share = config;
    share.podIdList = shares[i];
    slots_[i].session->startWithToken(share, roomToken, accessInfo);
  }
  size_t sessions = 0;
  for (const auto& slot : slots_) sessions += slot.session ? 1 : 0;
  info("[VELKPool] assigned={} sessions={} capacityForNewSessions={}", podSlots_.size(), sessions, cap);
}

// A slot that loses its last pad gives up its session but stays in the vector: erasing it would
// shift the indexes held in podSlots_.
void BatchControlSessionVelkPool::removeFromSlot(const std::string& pad) {
  auto found = podSlots_.find(pad);
  if (found == podSlots_.end()) return;
  Slot& slot = slots_[found->second];
  if (slot.session) slot.session->stop(pad);
  slot.pads.erase(pad);
  podSlots_.erase(found);
  if (slot.pads.empty() && slot.session) {
    slot.session->stopAll();
    slot.session.reset();
  }
}

void BatchControlSessionVelkPool::stop(const std::string& pad) {
  std::lock_guard<std::mutex> lock(mutex_);
  removeFromSlot(pad);
}

void BatchControlSessionVelkPool::stopAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& slot : slots_)
    if (slot.session) slot.session->stopAll();
  slots_.clear();
  podSlots_.clear();
}

bool BatchControlSessionVelkPool::contains(const std::string& pad) {
  std::lock_guard<std::mutex> lock(mutex_);
  return podSlots_.count(pad) > 0;
}

// The result is indexed like slots_, with empty lists for slots without a match. With p1 and p3 in
// slot 0 and p2 in slot 1, {p3, p2, p1} gives {p3, p1} and {p2}; unknown pads are left out.
std::vector<std::vector<std::string>> BatchControlSessionVelkPool::splitBySlot(
    const std::vector<std::string>& pads) const {
  std::vector<std::vector<std::string>> shares(slots_.size());
  for (const auto& pad : pads) {
    auto found = podSlots_.find(pad);
    if (found != podSlots_.end()) shares[found->second].push_back(pad);
  }
  return shares;
}

void BatchControlSessionVelkPool::subscribe(const std::vector<std::string>& pads) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto shares = splitBySlot(pads);
  // Sessions with an empty share are called too: the list replaces what a session streams, so an
  // empty one tells it to stream nothing.
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].session) slots_[i].session->subscribe(shares[i]);
}

bool BatchControlSessionVelkPool::refresh(const std::vector<std::string>& pads) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto shares = splitBySlot(pads);
  bool any = false;
  // The call stands left of the || so that it still runs after another session has returned true.
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].session && !shares[i].empty()) any = slots_[i].session->refresh(shares[i]) || any;
  return any;
}

// The raw pointer holds just while mutex_ is held, as a stop can destroy the session.
BatchControlSessionVelksdkImpl* BatchControlSessionVelkPool::sessionOf(const std::string& pad) {
  auto found = podSlots_.find(pad);
  return found == podSlots_.end() ? nullptr : slots_[found->second].session.get();
}

void BatchControlSessionVelkPool::setVideoSink(const std::string& pad, VideoRenderSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto* session = sessionOf(pad)) session->setVideoSink(pad, sink);
}

void BatchControlSessionVelkPool::setBatchControlObserver(BatchControlObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept for the sessions made later, which get it on creation.
  observer_ = observer;
  for (auto& slot : slots_)
    if (slot.session) slot.session->setBatchControlObserver(observer);
}

int64_t BatchControlSessionVelkPool::lastFrameMs(const std::string& pad) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto* session = sessionOf(pad);
  return session ? session->lastFrameMs(pad) : 0;
}

uint64_t BatchControlSessionVelkPool::decodedFrameCount(const std::string& pad) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto* session = sessionOf(pad);
  return session ? session->decodedFrameCount(pad) : 0;
}

std::vector<std::set<std::string>> BatchControlSessionVelkPool::slotPads() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::set<std::string>> pads;
  for (const auto& slot : slots_) pads.push_back(slot.pads);
  return pads;
}

}  // namespace corvane
