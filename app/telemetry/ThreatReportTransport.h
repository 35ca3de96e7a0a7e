#pragma once

#include "ThreatReportQueue.h"

#include <QString>

class QNetworkAccessManager;

// The sender of the outbox: one HTTP POST per record, success only for a 2xx
// reply whose body is the service's protobuf acknowledgement.
class ThreatReportTransport {
 public:
  struct Timeouts {
    int transferMs = 15000;  // no data moving for this long aborts the request
    int attemptMs = 20000;   // hard bound of one attempt
  };

  static ThreatReportQueue::Sender create(QNetworkAccessManager* manager, const QString& url, const QString& appId);
  static ThreatReportQueue::Sender create(QNetworkAccessManager* manager, const QString& url, const QString& appId,
                                          Timeouts timeouts);
};
