/*
 * Checks a file against a detached signature by streaming it through OpenSSL's SHA-256 digest
 * verification. Each failure along the way returns false, so true means that the whole file was
 * read and the signature matched.
 */
#include "UpdateSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <QFile>
#include <memory>

#include "UpdatePublicKey.h"

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;
constexpr qint64 kMaxSignatureBytes = 16 * 1024;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

}  // namespace

QByteArray UpdateSignature::publisherKey() { return QByteArray(kUpdatePublicKeyPem).trimmed(); }

bool UpdateSignature::verify(const QString& filePath, const QString& signaturePath, const QByteArray& publicKeyPem) {
  if (publicKeyPem.isEmpty()) return false;
  QFile signatureFile(signaturePath);
  QFile file(filePath);
  if (!signatureFile.open(QIODevice::ReadOnly) || !file.open(QIODevice::ReadOnly)) return false;
  const QByteArray signature = signatureFile.read(kMaxSignatureBytes);
  if (signature.isEmpty()) return false;

  // The BIO reads the caller's bytes in place without copying them, so publicKeyPem must outlive
  // it.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())));
  if (!bio) return false;
  std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  // Reading in pieces keeps memory use flat: a 150 KiB file goes in as 64, 64 and 22 KiB.
  while (!file.atEnd()) {
    const QByteArray chunk = file.read(kChunkBytes);
    // An empty chunk alone is no failure; only together with a file error does it end the check.
    if (chunk.isEmpty() && file.error() != QFile::NoError) return false;
    if (EVP_DigestVerifyUpdate(ctx.get(), chunk.constData(), size_t(chunk.size())) != 1) return false;
  }
  // OpenSSL answers 1 for a match, 0 for a mismatch and possibly a negative value for other
  // errors, so the result is compared with 1 and not used as a boolean.
  return EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                               size_t(signature.size())) == 1;
}
