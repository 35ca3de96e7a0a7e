#pragma once

#include <QProcessEnvironment>
#include <QVariantMap>

// Service hosts can be pointed elsewhere (the local service emulator in tests and the
// demo) with one environment variable per host; TLS verification is never affected.
class HostOverrides {
 public:
  // Map of host name ("api", "web", "website", "automation", "analytics", "sdk") to the
  // base URL given in its variable; unset, empty or malformed values are left out.
  static QVariantMap fromEnvironment(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
};
