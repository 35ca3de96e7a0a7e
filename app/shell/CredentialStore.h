#pragma once

#include <QString>

// Secrets (sign-in tokens) in the operating system's credential store, reached
// through QtKeychain (Secret Service on Linux). Calls block on a local event
// loop until the store answers, so callers keep a synchronous get/save shape.
// A store that once did not answer in time is taken as unavailable from then
// on: each later call would freeze the program as long again for nothing.
class CredentialStore {
 public:
  enum class Status { Ok, NotFound, Unavailable };

  explicit CredentialStore(QString service);

  Status read(const QString& key, QString* value) const;
  bool write(const QString& key, const QString& value) const;
  bool remove(const QString& key) const;

 private:
  QString service_;
  mutable bool silent_ = false;  // a job went unanswered
};
