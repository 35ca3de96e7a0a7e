#pragma once

#include <QNetworkReply>
#include <QString>

// The short texts the interface shows for a failed request. The reply's own error text names
// the address and the transport's wording in English; it goes to the log instead.
namespace NetworkErrorText {

QString timedOut();
// Timeouts, unreachable or refusing hosts, TLS failures and HTTP error statuses.
QString forFailure(QNetworkReply::NetworkError error, int httpStatus);

}  // namespace NetworkErrorText
