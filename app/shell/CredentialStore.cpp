/*
 * Runs keychain jobs either blocking, on a local event loop, or in the background, counted in
 * State. Copies of the store and the callbacks of running jobs share that State, so a callback may
 * still arrive after the store is gone. Once a job runs out of time, silent is set and later calls
 * give up at once. finishPending waits on a loop that the last answer or a timeout ends.
 */
#include "CredentialStore.h"

#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QTimer>

namespace {

// A store that never answers (no session bus, a stuck daemon) must not hang the program.
constexpr int kJobTimeoutMs = 5000;

// Runs one job to completion; returns false when it did not finish in time.
bool runJob(QKeychain::Job* job) {
  QEventLoop loop;
  bool finished = false;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  // The loop is the timer's context, so a timer that has not fired is dropped when this function
  // returns.
  QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
  // A job may finish inside start, and quitting a loop that is not running yet has no effect,
  // hence the flag tested before exec.
  job->start();
  // Only the store's answer is awaited; user input waits until it is there.
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return finished;
}

template <typename JobType>
JobType* newJob(const QString& service, const QString& key) {
  auto* job = new JobType(service);
  // The caller still needs the error and the result after finished, so it deletes the job itself
  // or turns this back on.
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

}  // namespace

CredentialStore::CredentialStore(QString service) : service_(std::move(service)) {}

CredentialStore::~CredentialStore() {
  // A moved-from store has no state_, which finishPending would dereference.
  if (state_) finishPending();
}

// Without an application object no event loop can run, so no answer could arrive.
bool CredentialStore::unavailable() const { return !QCoreApplication::instance() || state_->silent; }

CredentialStore::Status CredentialStore::read(const QString& key, QString* value) const {
  if (unavailable()) return Status::Unavailable;
  auto* job = newJob<QKeychain::ReadPasswordJob>(service_, key);
  Status status = Status::Unavailable;
  if (runJob(job)) {
    if (job->error() == QKeychain::NoError) {
      if (value) *value = job->textData();
      status = Status::Ok;
    } else if (job->error() == QKeychain::EntryNotFound) {
      status = Status::NotFound;
    } else {
      qWarning() << "Credential store read failed:" << job->errorString();
    }
    delete job;
  } else {
    qWarning() << "Credential store did not answer";
    // The job is still running, so it is left to delete itself if the answer comes late.
    job->setAutoDelete(true);
    state_->silent = true;
  }
  return status;
}

bool CredentialStore::write(const QString& key, const QString& value) const {
  if (unavailable()) return false;
  auto* job = newJob<QKeychain::WritePasswordJob>(service_, key);
  job->setTextData(value);
  if (!runJob(job)) {
    qWarning() << "Credential store did not answer";
    job->setAutoDelete(true);
    state_->silent = true;
    return false;
  }
  const bool ok = job->error() == QKeychain::NoError;
  if (!ok) qWarning() << "Credential store write failed:" << job->errorString();
  delete job;
  return ok;
}

bool CredentialStore::remove(const QString& key) const {
  if (unavailable()) return false;
  auto* job = newJob<QKeychain::DeletePasswordJob>(service_, key);
  if (!runJob(job)) {
    qWarning() << "Credential store did not answer";
    job->setAutoDelete(true);
    state_->silent = true;
    return false;
  }
  // An entry that is already gone counts as removed.
  const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
  delete job;
  return ok;
}

void CredentialStore::startLater(QKeychain::Job* job, const char* what) const {
  const std::shared_ptr<State> state = state_;
  job->setAutoDelete(true);
  // Counted before start, so an answer that comes at once brings the count back to 0 and not below
  // it.
  ++state->pending;
  QObject::connect(job, &QKeychain::Job::finished, job, [state, what](QKeychain::Job* done) {
    // With two jobs pending, the first answer leaves the count at 1 and the wait goes on.
    if (--state->pending == 0 && state->waiting) state->waiting->quit();
    if (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound)
      qWarning() << "Credential store" << what << "failed:" << done->errorString();
  });
  // Parented to the job: gone with it once it is answered.
  QTimer::singleShot(kJobTimeoutMs, job, [state] {
    // Several jobs can time out one after another; the first one logs it.
    if (!state->silent) qWarning() << "Credential store did not answer";
    state->silent = true;
    if (state->waiting) state->waiting->quit();
  });
  job->start();
}

bool CredentialStore::writeLater(const QString& key, const QString& value) const {
  if (unavailable()) return false;
  auto* job = newJob<QKeychain::WritePasswordJob>(service_, key);
  job->setTextData(value);
  startLater(job, "write");
  return true;
}

bool CredentialStore::removeLater(const QString& key) const {
  if (unavailable()) return false;
  startLater(newJob<QKeychain::DeletePasswordJob>(service_, key), "removal");
  return true;
}

void CredentialStore::finishPending() const {
  // With nothing pending no callback would ever end the loop below.
  if (unavailable() || state_->pending == 0) return;
  QEventLoop loop;
  state_->waiting = &loop;
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // Cleared before the loop goes out of scope, or a late answer would call quit on a dead object.
  state_->waiting = nullptr;
}
