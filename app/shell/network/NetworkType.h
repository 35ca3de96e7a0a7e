#pragma once

#include <QObject>

// Cache modes of a request; pages pass them to setCacheMode as integers.
class NetworkType {
  Q_GADGET
 public:
  enum CacheMode {
    NoCache = 0x0000,
    RequestFailedReadCache = 0x0001,
    IfNoneCacheRequest = 0x0002,
    FirstCacheThenRequest = 0x0004,
  };
  Q_ENUM(CacheMode)
};
