/*
 * Lets a restarted program prove that its predecessor started it. offer stores a fresh nonce with
 * an expiry time and adds the same nonce to the successor's arguments; take, in the new process,
 * compares the two, and takeResumed hands out the result once. withdraw removes the stored entry
 * when it is no longer wanted.
 */
#include "SessionHandover.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <algorithm>

namespace {

const QString kEntryKey = QStringLiteral("sessionHandover");

// The nonce named by the arguments; empty when there is none, or not exactly one well-formed one.
QString namedNonce(const QStringList& arguments) {
  QString nonce;
  int count = 0;
  for (const QString& arg : arguments) {
    if (!arg.startsWith(SessionHandover::kArgumentPrefix)) continue;
    ++count;
    nonce = arg.mid(SessionHandover::kArgumentPrefix.size());
  }
  // Two such arguments are refused even if one of them is right.
  if (count != 1 || QUuid::fromString(nonce).isNull()) return QString();
  return nonce;
}

}  // namespace

SessionHandover::SessionHandover(CredentialStore store, QObject* parent) : QObject(parent), store_(std::move(store)) {}

bool SessionHandover::take(const QStringList& arguments) {
  bool named = false;
  for (const QString& arg : arguments) named = named || arg.startsWith(kArgumentPrefix);
  // An ordinary start ends here and leaves the stored entry alone.
  if (!named) return false;
  const QString nonce = namedNonce(arguments);
  QString stored;
  const bool found = store_.read(kEntryKey, &stored) == CredentialStore::Status::Ok;
  // Removed before it is checked, so a wrong or late attempt uses it up too.
  if (found) store_.remove(kEntryKey);
  // Missing or malformed text gives an empty object, whose expiry reads as 0 and so has passed.
  const QJsonObject entry = QJsonDocument::fromJson(stored.toUtf8()).object();
  resumed_ = found && !nonce.isEmpty() && entry.value(QStringLiteral("nonce")).toString() == nonce &&
             QDateTime::currentMSecsSinceEpoch() < qint64(entry.value(QStringLiteral("expires")).toDouble());
  if (!resumed_) qWarning() << "Session hand-over not taken: unknown, used or expired";
  return resumed_;
}

bool SessionHandover::offer(QStringList* arguments) {
  // A program that was itself resumed may still carry its old argument, and a second one would
  // make namedNonce refuse both.
  removeArgument(arguments);
  const QString nonce = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QJsonObject entry{{QStringLiteral("nonce"), nonce},
                          {QStringLiteral("expires"), double(QDateTime::currentMSecsSinceEpoch() + kValidityMs)}};
  // Stored before the argument is added, so on failure the arguments name no nonce.
  if (!store_.write(kEntryKey, QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)))) {
    qWarning() << "Session hand-over not stored; the restarted program asks for a new sign-in";
    return false;
  }
  arguments->append(kArgumentPrefix + nonce);
  return true;
}

void SessionHandover::withdraw() { store_.remove(kEntryKey); }

void SessionHandover::removeArgument(QStringList* arguments) {
  arguments->erase(std::remove_if(arguments->begin(), arguments->end(),
                                  [](const QString& arg) { return arg.startsWith(kArgumentPrefix); }),
                   arguments->end());
}

bool SessionHandover::takeResumed() {
  const bool resumed = resumed_;
  // Cleared on reading, so a second call gives false.
  resumed_ = false;
  return resumed;
}
