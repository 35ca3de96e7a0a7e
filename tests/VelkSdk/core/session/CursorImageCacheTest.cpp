/*
 * Checks that CursorImageCache keeps a bounded number of images, that Get as well as Put renews an
 * entry, and that the least recently used one is evicted.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/session/cursor_image_cache.h"

namespace velksdk {
namespace {

TEST(CursorImageCacheTest, KeepsTheMostRecentlyUsedImages) {
  CursorImageCache cache(3);
  cache.Put("a", "A");
  cache.Put("b", "B");
  cache.Put("c", "C");
  EXPECT_EQ(cache.Get("a"), "A");  // a is now the most recent
  cache.Put("d", "D");             // b goes
  EXPECT_EQ(cache.Size(), 3u);
  // A miss reads as an empty string.
  EXPECT_EQ(cache.Get("b"), "");
  EXPECT_EQ(cache.Get("a"), "A");
  EXPECT_EQ(cache.Get("c"), "C");
  EXPECT_EQ(cache.Get("d"), "D");
  cache.Put("c", "C2");  // replacing keeps one entry
  EXPECT_EQ(cache.Size(), 3u);
  EXPECT_EQ(cache.Get("c"), "C2");
}

TEST(CursorImageCacheTest, StaysBoundedUnderManyKeys) {
  CursorImageCache cache;
  for (int i = 0; i < 1000; ++i) cache.Put("k" + std::to_string(i), "image");
  // The default capacity is 64, so the first keys are long gone.
  EXPECT_EQ(cache.Size(), 64u);
  EXPECT_EQ(cache.Get("k999"), "image");
  EXPECT_EQ(cache.Get("k0"), "");
}

}  // namespace
}  // namespace velksdk
