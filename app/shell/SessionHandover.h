#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "CredentialStore.h"

// Hands the signed-in session on to the process that the program's own restart starts.
// The old process leaves a one-use nonce with an expiry in the credential store and names
// it in an argument of the new one; the token itself stays where it is (the credential
// store). The argument carries no secret and grants nothing once used or expired.
class SessionHandover : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kValidityMs = 120000;
  static inline const QString kArgumentPrefix = QStringLiteral("--session-handover=");

  explicit SessionHandover(CredentialStore store, QObject* parent = nullptr);

  // At start-up: true when the arguments name the hand-over that the store holds and it has
  // not expired. A named entry is used up whatever the outcome.
  bool take(const QStringList& arguments);
  // Before a restart: stores a new hand-over and puts its argument into `arguments` in place
  // of any earlier one. False (and no argument) when the store cannot keep it.
  bool offer(QStringList* arguments);
  // Takes back an offer whose restart did not start.
  void withdraw();
  static void removeArgument(QStringList* arguments);

  // Once per process: whether this process took a hand-over (the sign-in window asks).
  Q_INVOKABLE bool takeResumed();

 private:
  CredentialStore store_;
  bool resumed_ = false;
};
