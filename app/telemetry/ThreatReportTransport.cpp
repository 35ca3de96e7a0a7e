/*
 * Builds the function the queue calls to send one record. Each call posts the bytes and reports
 * once the reply finishes, fails or is aborted by a timeout; an HTTP status of 0 means no response
 * arrived.
 */
#include "ThreatReportTransport.h"

#include "ThreatReportCodec.h"
#include "WorkerGuard.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// One byte past the largest acknowledgement, so an oversized body is refused.
constexpr qint64 kReplyReadBytes = 4097;

}  // namespace

ThreatReportQueue::Sender ThreatReportTransport::create(QNetworkAccessManager* manager, const QString& url,
                                                        const QString& appId) {
  return create(manager, url, appId, Timeouts());
}

ThreatReportQueue::Sender ThreatReportTransport::create(QNetworkAccessManager* manager, const QString& url,
                                                        const QString& appId, Timeouts timeouts) {
  // The returned function can outlive the manager, in which case an attempt fails at once with
  // status 0.
  QPointer<QNetworkAccessManager> network(manager);
  return [network, url, appId, timeouts](const QByteArray& bytes, ThreatReportQueue::Completion completion) {
    if (!network) {
      completion(false, 0);
      return;
    }
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-protobuf; charset=utf-8"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Logger/1.0"));
    request.setRawHeader("appId", appId.toUtf8());
    // Redirects are not followed, so a 3xx reply counts as a failed attempt.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeouts.transferMs);

    QNetworkReply* reply = network->post(request, bytes);
    // A slow trickle of data keeps the transfer timeout from firing, so this bounds the whole
    // attempt. abort emits finished, so the handler below still completes it. With the reply as
    // context, the timer dies with it.
    QTimer::singleShot(timeouts.attemptMs, reply, [reply] {
      if (!reply->isFinished()) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, network.data(), [reply, completion] {
      runGuarded("report reply", [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299 &&
                        ThreatReportCodec::acceptedReply(reply->read(kReplyReadBytes));
        completion(ok, status);
      });
      reply->deleteLater();
    });
  };
}
