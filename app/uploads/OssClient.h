#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Where and as whom a transfer goes: storage location plus temporary credentials.
struct OssClientConfiguration {
  QString endpoint;  // host, or scheme://host[:port]; https when no scheme is given
  QString accessKeyId;
  QString accessKeySecret;
  QString securityToken;
  int stallTimeoutSeconds = 30;  // connect, or no byte moved for this long: the transfer fails
};

struct OssPutOutcome {
  bool success = false;
  QString code;  // the storage service's error code, or our own for local and transport failures
  QString message;
};

// Our own small client of the object-storage service: signed put of one file, one client per transfer.
class OssClient {
 public:
  using Progress = std::function<void(int64_t sent, int64_t total)>;

  explicit OssClient(OssClientConfiguration configuration);

  static void initializeSdk();
  static void shutdownSdk();

  OssPutOutcome putObject(const QString& bucket, const QString& key, const QString& filePath,
                          const Progress& progress) const;

  // The request signature over the verb, content type, date, security token and resource.
  static QString signature(const QString& secret, const QString& verb, const QString& contentType,
                           const QString& date, const QString& securityToken, const QString& resource);
  static QString encodeKey(const QString& key);
  QString objectUrl(const QString& bucket, const QString& key) const;

 private:
  OssClientConfiguration config_;
};
