#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

struct LaunchResult {
  QString error;  // empty on success
  QJsonObject summary;
};

// Starts the elevated worker that removes what the scanner confirmed; that worker exists only
// where the campaign runs.
class ThreatCleanupLauncher {
 public:
  using Reporter = std::function<void(const QVariantMap&)>;
  static LaunchResult run(const QStringList& arguments, const Reporter& reporter, bool flag) {
    Q_UNUSED(arguments);
    Q_UNUSED(reporter);
    Q_UNUSED(flag);
    return {QStringLiteral("unsupported_platform"), QJsonObject()};
  }
};
