#pragma once

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QString>

#include "ThreatGuardStatus.h"

// Groups repeated scan errors and caps how many are reported one by one in each 30-minute window.
class ThreatErrorLimiter {
 public:
  static constexpr qint64 kWindowMs = 1800000;
  static constexpr int kMaxReportedKeys = 32;
  static constexpr int kMaxGroups = 16;
  static constexpr int kOperationLimit = 96;

  struct Group {
    QString stage;
    QString code;
    QString operation;
    int count = 0;
    int suppressed = 0;
  };

  // True when this error is to be reported on its own.
  bool record(const QString& stage, const ThreatGuardStatus::Result& result, qint64 nowMs);
  QJsonArray groups() const;

 private:
  QHash<QString, Group> groupsByKey;
  QSet<QString> windowKeys;
  qint64 windowStartMs = -1;
};
