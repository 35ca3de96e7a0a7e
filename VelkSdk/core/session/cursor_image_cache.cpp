/*
 * Pairs a recency list with a map whose entries point into that list, so a lookup can move its key
 * to the front without searching the list.
 */
#include "core/session/cursor_image_cache.h"

namespace velksdk {

void CursorImageCache::Put(const std::string& key, const std::string& image) {
  auto it = images_.find(key);
  if (it != images_.end()) {
    order_.erase(it->second.position);
    images_.erase(it);
  }
  order_.push_front(key);
  images_[key] = Entry{image, order_.begin()};
  while (images_.size() > capacity_ && !order_.empty()) {
    // The map entry goes first, since its key is read from the list node.
    images_.erase(order_.back());
    order_.pop_back();
  }
}

std::string CursorImageCache::Get(const std::string& key) {
  auto it = images_.find(key);
  if (it == images_.end()) return {};
  // splice relinks the node, so the stored iterator stays valid.
  order_.splice(order_.begin(), order_, it->second.position);
  return it->second.image;
}

}  // namespace velksdk
