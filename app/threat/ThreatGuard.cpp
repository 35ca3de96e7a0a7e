/*
 * Answers without scanning or cleaning: a verification scan is always declined, which makes the
 * controller retry until its timeout, and a cleanup returns an empty summary.
 */
#include "ThreatGuard.h"

bool ThreatGuard::scanForVerification(const QString& request, const QJsonObject& administratorSummary) {
  Q_UNUSED(request);
  Q_UNUSED(administratorSummary);
  return false;
}

QJsonObject ThreatGuard::runCleanupOnce(const QStringList& arguments, quint32 flags, const Reporter& reporter,
                                        quint64 token) {
  Q_UNUSED(arguments);
  Q_UNUSED(flags);
  Q_UNUSED(reporter);
  Q_UNUSED(token);
  return QJsonObject();
}
