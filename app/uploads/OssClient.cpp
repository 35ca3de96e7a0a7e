/*
 * Uploads one local file to object storage with a signed HTTP PUT through libcurl and turns the
 * outcome into a success flag, code and message. putObject blocks its caller: it signs the date,
 * content type, token and resource, sends the matching headers, and runs the transfer, during
 * which curl calls back into helper functions that share one Transfer. curl's global setup has to
 * come before the first put and its cleanup after the last.
 */
#include "OssClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <memory>

namespace {
// Goes into both the signed text and the Content-Type header; if the two differed, the signature
// would no longer match the request.
const QString kContentType = QStringLiteral("application/octet-stream");

// Lives on putObject's stack and reaches curl as a raw pointer, which works because the whole
// transfer runs inside curl_easy_perform. It owns neither the file nor the progress callback.
struct Transfer {
  QFile* file = nullptr;
  const OssClient::Progress* progress = nullptr;
  QByteArray reply;
};

// Returning 0 at the end of the file tells curl that the body is complete, so a read error (-1)
// has to become the abort code rather than a count.
size_t readBody(char* buffer, size_t size, size_t count, void* userdata) {
  auto* transfer = static_cast<Transfer*>(userdata);
  const qint64 got = transfer->file->read(buffer, qint64(size * count));
  return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

size_t writeReply(char* data, size_t size, size_t count, void* userdata) {
  static_cast<Transfer*>(userdata)->reply.append(data, qsizetype(size * count));
  return size * count;
}

int reportProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* transfer = static_cast<Transfer*>(userdata);
  // The total is 0 for an empty file or while the size is not yet known; those calls are dropped,
  // so a listener can divide by the total. Returning 0 lets the transfer go on.
  if (*transfer->progress && ultotal > 0) (*transfer->progress)(ulnow, ultotal);
  return 0;
}

// Takes the text of the first matching element, which is enough for a flat error reply. Entities
// stay undecoded, and a missing element gives an empty string.
QString xmlField(const QByteArray& xml, const char* name) {
  const QRegularExpression pattern(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(name)));
  return pattern.match(QString::fromUtf8(xml)).captured(1);
}

// The C locale keeps day and month names English whatever the user's language, and the UTC clock
// is what makes the fixed GMT suffix true.
QString httpDate() {
  return QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
         QStringLiteral(" GMT");
}
}  // namespace

OssClient::OssClient(OssClientConfiguration configuration) : config_(std::move(configuration)) {}

// Acts on the whole process, not on one client, so it is paired with shutdownSdk around all
// transfers.
void OssClient::initializeSdk() { curl_global_init(CURL_GLOBAL_DEFAULT); }

void OssClient::shutdownSdk() { curl_global_cleanup(); }

QString OssClient::encodeKey(const QString& key) {
  // Slashes stay as path separators and other reserved characters are escaped: "a b/c.apk" becomes
  // "a%20b/c.apk".
  return QString::fromLatin1(QUrl::toPercentEncoding(key, "/"));
}

QString OssClient::signature(const QString& secret, const QString& verb, const QString& contentType,
                             const QString& date, const QString& securityToken, const QString& resource) {
  // The empty line after the verb is the slot for a content MD5, which putObject does not send.
  // Line order and line breaks are part of the signed text; without a token its whole line drops
  // out.
  QString toSign = verb + QStringLiteral("\n\n") + contentType + QLatin1Char('\n') + date + QLatin1Char('\n');
  if (!securityToken.isEmpty()) toSign += QStringLiteral("x-oss-security-token:") + securityToken + QLatin1Char('\n');
  toSign += resource;
  const QByteArray key = secret.toUtf8();
  const QByteArray data = toSign.toUtf8();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
       size_t(data.size()), digest, &length);
  // SHA-1 yields 20 raw bytes, so the result is 28 Base64 characters.
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toBase64());
}

QString OssClient::objectUrl(const QString& bucket, const QString& key) const {
  QUrl base(config_.endpoint.contains(QStringLiteral("://")) ? config_.endpoint
                                                               : QStringLiteral("https://") + config_.endpoint);
  // QUrl reports -1 when the endpoint names no port, and then nothing is added; port 9000 becomes
  // ":9000".
  const QString port = base.port() > 0 ? QStringLiteral(":%1").arg(base.port()) : QString();
  const QString path = QLatin1Char('/') + encodeKey(key);
  // An address endpoint has no bucket host name: the bucket goes into the path.
  if (!QHostAddress(base.host()).isNull())
    return base.scheme() + QStringLiteral("://") + base.host() + port + QLatin1Char('/') + bucket + path;
  return base.scheme() + QStringLiteral("://") + bucket + QLatin1Char('.') + base.host() + port + path;
}

OssPutOutcome OssClient::putObject(const QString& bucket, const QString& key, const QString& filePath,
                                   const Progress& progress) const {
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly))
    return {false, QStringLiteral("OpenFileError"), QStringLiteral("Failed to open file: ") + filePath};

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return {false, QStringLiteral("ClientError"), QStringLiteral("Failed to create transfer")};

  const QString date = httpDate();
  const QString resource = QLatin1Char('/') + bucket + QLatin1Char('/') + encodeKey(key);
  const QString authorization = QStringLiteral("OSS ") + config_.accessKeyId + QLatin1Char(':') +
                                signature(config_.accessKeySecret, QStringLiteral("PUT"), kContentType, date,
                                          config_.securityToken, resource);
  curl_slist* headers = nullptr;
  // curl leaves out a header with nothing after its colon. That drops the token header when the
  // token is empty, in step with signature(), and the bare "Expect:" stops curl from waiting for a
  // 100 Continue reply before it sends the body.
  for (const QString& header : {QStringLiteral("Content-Type: ") + kContentType, QStringLiteral("Date: ") + date,
                                QStringLiteral("Authorization: ") + authorization,
                                QStringLiteral("x-oss-security-token: ") + config_.securityToken,
                                QStringLiteral("Expect:")})
    headers = curl_slist_append(headers, header.toUtf8().constData());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, &curl_slist_free_all);

  Transfer transfer{&file, &progress, {}};
  const QByteArray url = objectUrl(bucket, key).toUtf8();
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.constData());
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, &readBody);
  curl_easy_setopt(handle, CURLOPT_READDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &writeReply);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &reportProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  // Keeps curl from using signals for its timeouts, which do not mix with transfers on worker
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, long(config_.stallTimeoutSeconds));
  // Together with the next option this ends a transfer that stays below 1 byte per second for the
  // stall time; a slow upload that keeps moving has no overall time limit.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long(config_.stallTimeoutSeconds));

  const CURLcode result = curl_easy_perform(handle);
  // Catches transport failures only. An HTTP error status still gives CURLE_OK, so it is judged
  // below, where the reply body can explain it.
  if (result != CURLE_OK)
    return {false, QStringLiteral("RequestError"), QString::fromUtf8(curl_easy_strerror(result))};
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && status < 300) return {true, {}, {}};
  QString code = xmlField(transfer.reply, "Code");
  // A reply without a Code element still gets a usable code: status 502 gives "HttpError502".
  if (code.isEmpty()) code = QStringLiteral("HttpError%1").arg(status);
  return {false, code, xmlField(transfer.reply, "Message")};
}
