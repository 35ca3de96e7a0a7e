#pragma once

#include <QString>
#include <memory>

class QEventLoop;
namespace QKeychain {
class Job;
}

// Secrets (sign-in tokens) in the operating system's credential store, reached
// through QtKeychain (Secret Service on Linux), which runs its jobs one after another.
// read, write and remove block on a local event loop until the store answers; the
// later forms return at once, so a caller in the middle of user code (a sign-out)
// runs no other event meanwhile. A store that once did not answer in time is taken
// as unavailable from then on: each later call would freeze the program as long again.
class CredentialStore {
 public:
  enum class Status { Ok, NotFound, Unavailable };

  explicit CredentialStore(QString service);
  ~CredentialStore();
  CredentialStore(const CredentialStore&) = default;
  CredentialStore(CredentialStore&&) = default;

  Status read(const QString& key, QString* value) const;
  bool write(const QString& key, const QString& value) const;
  bool remove(const QString& key) const;

  // Started now, answered later; a failure is logged then. False when the store is
  // known to be unavailable.
  bool writeLater(const QString& key, const QString& value) const;
  bool removeLater(const QString& key) const;
  // Waits until every later job has been answered (at quit, before a restart reads them).
  void finishPending() const;

 private:
  struct State {
    bool silent = false;  // a job went unanswered
    int pending = 0;
    QEventLoop* waiting = nullptr;  // finishPending's, while it waits
  };

  bool unavailable() const;
  // Counts the job as pending until the store answers; one left unanswered marks the store silent.
  void startLater(QKeychain::Job* job, const char* what) const;

  QString service_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
