#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace velksdk {

// Hands out opaque ids for shared objects: a handle is never an address, so a
// stale or foreign one is only ever compared, never followed.
template <class T>
class HandleRegistry {
 public:
  template <class Handle>
  Handle Add(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t id = ++last_id_;
    objects_[id] = std::move(object);
    return reinterpret_cast<Handle>(static_cast<uintptr_t>(id));
  }

  // Empty for a null or unknown handle; the caller holds the reference while it works.
  template <class Handle>
  std::shared_ptr<T> Find(Handle handle) const {
    if (!handle) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = objects_.find(Id(handle));
    return found == objects_.end() ? nullptr : found->second;
  }

  template <class Handle>
  std::shared_ptr<T> Remove(Handle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = objects_.find(Id(handle));
    if (found == objects_.end()) return nullptr;
    std::shared_ptr<T> object = std::move(found->second);
    objects_.erase(found);
    return object;
  }

  template <class Handle>
  static uint64_t Id(Handle handle) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  }

 private:
  mutable std::mutex mutex_;
  uint64_t last_id_ = 0;
  std::map<uint64_t, std::shared_ptr<T>> objects_;
};

}  // namespace velksdk
