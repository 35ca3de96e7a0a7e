/*
 * Picks one translated sentence for a failed request, testing the specific causes before the
 * general ones.
 */
#include "NetworkErrorText.h"

#include <QCoreApplication>

namespace NetworkErrorText {

QString timedOut() { return QCoreApplication::translate("Network", "Request timed out."); }

QString forFailure(QNetworkReply::NetworkError error, int httpStatus) {
  if (error == QNetworkReply::TimeoutError) return timedOut();
  if (error == QNetworkReply::SslHandshakeFailedError)
    return QCoreApplication::translate("Network", "A secure connection to the service could not be made.");
  // A status above 0 means a server answered, so 503 appears in the text; 0 falls through to the
  // unreachable message.
  if (httpStatus > 0)
    return QCoreApplication::translate("Network",
                                       "The service could not handle the request (%1). Please try again later.")
        .arg(httpStatus);
  return QCoreApplication::translate("Network", "Unable to reach the service. Please check the network and try again.");
}

}  // namespace NetworkErrorText
