/*
 * Turns the stored request into Qt's own types: the URL with its headers, and for forms with files
 * a multipart body.
 */
#include "NetworkRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>

QNetworkRequest NetworkRequest::toNetworkRequest() const {
  QNetworkRequest request(url);
  request.setTransferTimeout(timeout);
  request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
    // A null value would remove the header; an empty one is still sent.
    QByteArray value = it.value().toString().toUtf8();
    if (value.isNull()) value = QByteArray("");
    request.setRawHeader(it.key().toUtf8(), value);
  }
  // Set after the loop, so it replaces a Content-Type given in headers; when it is empty, that one
  // stays.
  if (!contentType.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  return request;
}

QHttpMultiPart* NetworkRequest::makeMultipart() const {
  if (!multipart) return nullptr;
  auto* parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  for (auto it = params.cbegin(); it != params.cend(); ++it) {
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(it.key()));
    part.setBody(it.value().toString().toUtf8());
    parts->append(part);
  }
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    const QString path = it.value().toString();
    // Each file is a child of the body, because a part does not own its device and reads from it
    // while sending; deleting the body closes and frees the files.
    auto* file = new QFile(path, parts);
    file->open(QIODevice::ReadOnly);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(it.key(), QFileInfo(path).fileName()));
    part.setBodyDevice(file);
    parts->append(part);
  }
  return parts;
}
