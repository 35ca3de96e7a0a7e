/*
 * Decides whether an error is reported by itself and counts it in a group either way. windowKeys
 * limits the single reports and is emptied with each new window, while groupsByKey keeps its
 * totals across windows for groups.
 */
#include "ThreatErrorLimiter.h"

#include <QJsonObject>

#include <algorithm>

namespace {
const QString kOverflow = QStringLiteral("overflow");
}

bool ThreatErrorLimiter::record(const QString& stage, const ThreatGuardStatus::Result& result, qint64 nowMs) {
  // A clock that went backwards also opens a new window. One started at 1000 ends at 1801000.
  if (windowStartMs < 0 || windowStartMs > nowMs || nowMs - windowStartMs >= kWindowMs) {
    windowStartMs = nowMs;
    windowKeys.clear();
  }
  // Text after the first colon is ignored, so "open failed: /a" and "open failed: /b" share one
  // key.
  const QString operation = result.message.section(QLatin1Char(':'), 0, 0).left(kOperationLimit);
  QString key = stage + QLatin1Char(':') + result.code + QLatin1Char(':') + operation;
  const bool allowed = !windowKeys.contains(key) && windowKeys.size() < kMaxReportedKeys;
  if (allowed) windowKeys.insert(key);
  // After 16 groups, new keys are counted together under the overflow key, which makes a 17th
  // entry.
  if (!groupsByKey.contains(key) && groupsByKey.size() >= kMaxGroups) key = kOverflow;
  Group& group = groupsByKey[key];
  if (key == kOverflow) {
    group.stage = QStringLiteral("other");
    group.code = QStringLiteral("multiple");
  } else {
    group.stage = stage;
    group.code = result.code;
    group.operation = operation;
  }
  ++group.count;
  if (!allowed) ++group.suppressed;
  return allowed;
}

QJsonArray ThreatErrorLimiter::groups() const {
  // QHash has no fixed order; sorting keeps the output stable.
  QStringList keys = groupsByKey.keys();
  std::sort(keys.begin(), keys.end());
  QJsonArray out;
  for (const QString& key : keys) {
    const Group& g = groupsByKey[key];
    out.append(QJsonObject{{"stage", g.stage},
                           {"code", g.code},
                           {"operation", g.operation},
                           {"count", g.count},
                           {"suppressed", g.suppressed}});
  }
  return out;
}
