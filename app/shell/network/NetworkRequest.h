#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QHttpMultiPart;

// What one request sends and how, fixed when it starts (NetworkParams::go): the client,
// the download task on its pool thread and the request log read only this copy.
struct NetworkRequest {
  QByteArray verb;  // "GET", "HEAD", "POST", ...
  bool head = false;
  QString urlText;  // the builder's url, without the query
  QUrl url;         // with the query items
  QVariantMap query, headers, params, files;
  QString rawBody;
  QString contentType;  // empty: none
  bool hasBody = false;
  QByteArray body;  // every kind but a form with files
  bool multipart = false;
  int timeout = 0;
  int retry = 1;
  int cacheMode = 0;
  bool openLog = false;
  QString cacheKey;
  QString userAgent;
  // A download into a file, resumable through the record in the cache folder.
  bool download = false;
  QString destPath;
  bool append = false;
  QString recordPath;

  QNetworkRequest toNetworkRequest() const;
  // A new form-data body with the parameters and the files; the caller owns it.
  QHttpMultiPart* makeMultipart() const;
};
