#pragma once

#include <QByteArray>
#include <QString>

// Update packages carry a detached SHA-256 signature (`<package>.sig`) made with the
// publisher's private key; the public key is fixed when the program is built.
class UpdateSignature {
 public:
  // The PEM public key configured for this build; empty when none was configured.
  static QByteArray publisherKey();
  // False for a missing key, file or signature, or any error of the check.
  static bool verify(const QString& filePath, const QString& signaturePath, const QByteArray& publicKeyPem);
};
