/*
 * Spreads ids over ByteRTC engines of limited capacity, from two separate pools. Each pool keeps
 * two maps, index to engine and id to index, and a getter that can place an id reads the second
 * map first, so a repeated request comes back to the engine that already holds the id. A new id
 * goes to an engine with room; when none has any, the public pool gives up while the room pool
 * grows. Removing an id undoes its placement and leaves the engine in its pool.
 */
#include "bytertc/VideoEngineManager.h"

#include <algorithm>
#include <vector>

#include "core/engine/Log.h"

namespace corvane {

namespace {

constexpr int kPublicEnginesAtATime = 20;
constexpr int kPublicCapacity = 500;
constexpr int kInitialRoomEngines = 4;
constexpr int kRoomCapacity = 10;
constexpr const char* kPublicParameters = R"({"rtc.autoaudiocapture":false})";

using Assignments = std::unordered_map<std::string, int>;
using Engines = std::unordered_map<int, std::shared_ptr<BytertcVideoEngine>>;

// Takes id off the engine it was placed on; nothing for an id never placed.
void unplace(Assignments& assignments, Engines& engines, const std::string& id) {
  // The assignment is erased even when its index has no engine, so the id can be placed afresh
  // later.
  auto placed = assignments.find(id);
  if (placed == assignments.end()) return;
  auto engine = engines.find(placed->second);
  if (engine != engines.end()) engine->second->remove(id);
  assignments.erase(placed);
}

}  // namespace

// Initialisation of a local static is thread-safe, so concurrent first calls share one manager. It
// is never deleted, so process exit does not release the engines it holds.
VideoEngineManager& VideoEngineManager::getInstance() {
  static VideoEngineManager* instance = new VideoEngineManager();  // outlives late callers
  return *instance;
}

// FNV-1a steps with the 32-bit constants but a 64-bit running value that is not cut back, so
// results differ from plain 32-bit FNV-1a. Reading bytes as unsigned char keeps non-ASCII ids from
// hashing differently where char is signed.
uint64_t VideoEngineManager::podHash(const std::string& podId) {
  uint64_t hash = 2166136261ULL;
  for (unsigned char byte : podId) {
    hash ^= byte;
    hash *= 16777619ULL;
  }
  return hash;
}

// Needs appId_ to be set already. Indices go on from publicCounter_, so a further batch gets new
// keys instead of replacing engines. One batch is 20 engines of 500 places, 10000 pods together.
void VideoEngineManager::createPublicEngines() {
  for (int i = 0; i < kPublicEnginesAtATime; ++i) {
    const int index = publicCounter_++;
    publicEngines_[index] = std::make_shared<BytertcVideoEngine>(appId_, index, kPublicCapacity, kPublicParameters);
  }
}

void VideoEngineManager::initRtcEngine(const std::string& appId) {
  appId_ = appId;
  createPublicEngines();
  for (int i = 0; i < kInitialRoomEngines; ++i) {
    const int index = roomCounter_++;
    roomEngines_[index] = std::make_shared<BytertcVideoEngine>(appId_, index, kRoomCapacity);
  }
}

// appId matters only while the pool is empty; otherwise the engines keep the id they were made
// with. Returns null when no engine has a free place, since a filled pool is not extended here.
std::shared_ptr<BytertcVideoEngine> VideoEngineManager::getPublicEngine(const std::string& appId,
                                                                        const std::string& podId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto placed = publicAssignments_.find(podId);
  if (placed != publicAssignments_.end()) {
    debug("getPublicEngine: podId {} already assigned to engine id {}", podId, placed->second);
    return publicEngines_[placed->second];
  }
  if (publicEngines_.empty()) {
    appId_ = appId;
    createPublicEngines();
  }
  const uint64_t hash = podHash(podId);
  const int count = int(publicEngines_.size());
  const uint64_t start = hash % uint64_t(count);
  std::vector<int> indices;
  indices.reserve(publicEngines_.size());
  // The map's iteration order is unspecified; sorting makes a start position stand for the same
  // engine as long as the pool is unchanged.
  for (const auto& entry : publicEngines_) indices.push_back(entry.first);
  std::sort(indices.begin(), indices.end());
  debug("getPublicEngine: podId {} hashValue {} engineCount {} startIndex {}", podId, hash, count, start);
  for (int i = 0; i < count; ++i) {
    // Wraps past the end, so one round tries the whole pool: with 20 engines a hash of 47 starts
    // at position 7, goes on to 19, then 0 to 6.
    const int index = indices[(start + uint64_t(i)) % uint64_t(count)];
    auto& engine = publicEngines_[index];
    if (engine->isFull()) continue;
    engine->add(podId);
    publicAssignments_[podId] = index;
    debug("getPublicEngine: podId {} assigned to engine id {}", podId, index);
    return engine;
  }
  error("getPublicEngine: all engines are full, podId: {}", podId);
  return {};
}

std::shared_ptr<BytertcVideoEngine> VideoEngineManager::getPublicEngineIfExists(const std::string&,
                                                                                const std::string& podId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto placed = publicAssignments_.find(podId);
  if (placed == publicAssignments_.end()) return {};
  // Looks up with find, because operator[] would insert a null engine for a missing index.
  auto engine = publicEngines_.find(placed->second);
  return engine == publicEngines_.end() ? nullptr : engine->second;
}

void VideoEngineManager::removePublicEngine(const std::string& podId) {
  std::lock_guard<std::mutex> lock(mutex_);
  unplace(publicAssignments_, publicEngines_, podId);
}

// Takes the first engine with room in map order, with no hashing. When the four initial engines of
// 10 places are full, the 41st key gets a new engine, made with the caller's appId and not the
// stored one.
std::shared_ptr<BytertcVideoEngine> VideoEngineManager::getRtcEngine(const std::string& appId,
                                                                     const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto placed = roomAssignments_.find(key);
  if (placed != roomAssignments_.end()) return roomEngines_[placed->second];
  for (auto& entry : roomEngines_) {
    if (entry.second->isFull()) continue;
    entry.second->add(key);
    roomAssignments_[key] = entry.first;
    return entry.second;
  }
  const int index = roomCounter_++;
  auto engine = std::make_shared<BytertcVideoEngine>(appId, index, kRoomCapacity);
  engine->add(key);
  roomEngines_[index] = engine;
  roomAssignments_[key] = index;
  return engine;
}

void VideoEngineManager::removeRtcEngine(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  unplace(roomAssignments_, roomEngines_, key);
}

void VideoEngineManager::destoryRtcEngineAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : roomEngines_) BytertcVideoEngine::destroy(entry.second);
  for (auto& entry : publicEngines_) BytertcVideoEngine::destroy(entry.second);
}

}  // namespace corvane
