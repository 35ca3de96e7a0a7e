#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <string>

namespace velksdk {

// Cursor images by key, the least recently used dropped past the capacity.
class CursorImageCache {
 public:
  explicit CursorImageCache(size_t capacity = 64) : capacity_(capacity) {}

  void Put(const std::string& key, const std::string& image);
  // Empty when the key is not held.
  std::string Get(const std::string& key);
  size_t Size() const { return images_.size(); }

 private:
  using Order = std::list<std::string>;
  struct Entry {
    std::string image;
    Order::iterator position;
  };
  const size_t capacity_;
  Order order_;  // most recent first
  std::map<std::string, Entry> images_;
};

}  // namespace velksdk
