/*
 * Writes a request and its result to the debug log, masking credential values by their key.
 * requestStart() sends query, parameters and files through pairs() and the raw body straight to
 * maskText(); requestEnd() sends the result there too. maskText() handles its input as JSON where
 * it parses as an object or array and otherwise looks for key=value pairs; isSecretKey() decides
 * in both cases.
 */
#include "NetworkLog.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include "NetworkRequest.h"

namespace NetworkLog {
namespace {

// Works on copies and descends through nested objects and arrays. A masked number turns into a
// string, so 12345678 becomes "****5678".
QJsonValue maskJson(const QJsonValue& value) {
  if (value.isObject()) {
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (isSecretKey(it.key()) && (it.value().isString() || it.value().isDouble()))
        it.value() = mask(it.value().toVariant().toString());
      else
        it.value() = maskJson(it.value());
    }
    return object;
  }
  if (value.isArray()) {
    QJsonArray array = value.toArray();
    for (auto it = array.begin(); it != array.end(); ++it) *it = maskJson(*it);
    return array;
  }
  return value;
}

// "code" is tested here and not in isSecretKey(), where it would mask that member in JSON bodies
// and results as well. Other values still pass through maskText(), because a value may itself hold
// JSON or key=value text.
QString pairs(const QMap<QString, QVariant>& map) {
  QStringList out;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const QString value = it.value().toString();
    // A request's "code" is a verification or authenticator code.
    const bool secret = isSecretKey(it.key()) || it.key() == QLatin1String("code");
    out << QStringLiteral("%1=%2").arg(it.key(), secret ? mask(value) : maskText(value));
  }
  return out.join(QLatin1Char(' '));
}

}  // namespace

// List entries must be lower case, as the key is lowered before comparing. The endings catch keys
// that are not listed: "refreshToken" matches through "token".
bool isSecretKey(const QString& key) {
  static const QStringList secrets = {"token",         "corvanetoken",    "password",           "pwd",
                                      "oldpassword",   "newpassword",     "verifycode",         "smscode",
                                      "secret",        "accesskeysecret", "captchaverifyparam", "securitytoken",
                                      "authorization", "cookie",          "roomtoken"};
  const QString lower = key.toLower();
  return secrets.contains(lower) || lower.endsWith(QLatin1String("token")) || lower.endsWith(QLatin1String("secret")) ||
         lower.endsWith(QLatin1String("password"));
}

// Values of up to four characters are hidden whole, since the last four would be all of them;
// "abcd1234" becomes "****1234".
QString mask(const QString& value) {
  if (value.size() <= 4) return QStringLiteral("****");
  return QStringLiteral("****") + value.right(4);
}

QString maskText(const QString& text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray())) {
    const QJsonValue masked = maskJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    return QString::fromUtf8(masked.isObject() ? QJsonDocument(masked.toObject()).toJson(QJsonDocument::Compact)
                                               : QJsonDocument(masked.toArray()).toJson(QJsonDocument::Compact));
  }
  static const QRegularExpression pair(QStringLiteral("([A-Za-z_]+)=([^&\\s]*)"));
  QString out = text;
  auto it = pair.globalMatch(text);
  // Matches are kept last first. Masking changes lengths: in "pwd=abc&token=123456789", turning
  // "abc" into "****" first would shift the token by one and make its stored offset wrong.
  QList<QRegularExpressionMatch> hits;
  while (it.hasNext()) hits.prepend(it.next());
  for (const auto& m : hits) {
    if (isSecretKey(m.captured(1))) out.replace(m.capturedStart(2), m.capturedLength(2), mask(m.captured(2)));
  }
  return out;
}

void requestStart(const NetworkRequest& request) {
  qDebug().noquote() << "<------" << request.userAgent << "Request Start ------>";
  qDebug().noquote() << QStringLiteral("<%1>").arg(QString::fromUtf8(request.verb)) << request.urlText;
  if (!request.contentType.isEmpty())
    qDebug().noquote() << QStringLiteral("<Header> %1=%2").arg("Content-Type", request.contentType);
  for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
    // The comparison is case-sensitive; "Token" goes on below and is masked instead.
    if (it.key() == QLatin1String("token")) {
      qDebug().noquote() << QStringLiteral("<Header> %1").arg(it.key());
      continue;
    }
    const QString value = it.value().toString();
    qDebug().noquote() << QStringLiteral("<Header> %1=%2").arg(it.key(), isSecretKey(it.key()) ? mask(value) : value);
  }
  if (!request.query.isEmpty()) qDebug().noquote() << "<Query>" << pairs(request.query);
  if (!request.params.isEmpty()) qDebug().noquote() << "<Param>" << pairs(request.params);
  if (!request.files.isEmpty()) qDebug().noquote() << "<File>" << pairs(request.files);
  if (!request.rawBody.isEmpty()) qDebug().noquote() << "<Body>" << maskText(request.rawBody);
}

void requestEnd(const NetworkRequest& request, const QString& result) {
  qDebug().noquote() << "<------" << request.userAgent << "Request End ------>";
  qDebug().noquote() << QStringLiteral("<%1>").arg(QString::fromUtf8(request.verb)) << request.urlText;
  qDebug().noquote() << "<Result>" << maskText(result);
}

}  // namespace NetworkLog
