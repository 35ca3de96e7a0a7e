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
  QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
  job->start();
  // Only the store's answer is awaited; user input waits until it is there.
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return finished;
}

}  // namespace

CredentialStore::CredentialStore(QString service) : service_(std::move(service)) {}

CredentialStore::Status CredentialStore::read(const QString& key, QString* value) const {
  if (!QCoreApplication::instance() || silent_) return Status::Unavailable;
  auto* job = new QKeychain::ReadPasswordJob(service_);
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->setKey(key);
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
    job->setAutoDelete(true);
    silent_ = true;
  }
  return status;
}

bool CredentialStore::write(const QString& key, const QString& value) const {
  if (!QCoreApplication::instance() || silent_) return false;
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->setKey(key);
  job->setTextData(value);
  if (!runJob(job)) {
    qWarning() << "Credential store did not answer";
    job->setAutoDelete(true);
    silent_ = true;
    return false;
  }
  const bool ok = job->error() == QKeychain::NoError;
  if (!ok) qWarning() << "Credential store write failed:" << job->errorString();
  delete job;
  return ok;
}

bool CredentialStore::remove(const QString& key) const {
  if (!QCoreApplication::instance() || silent_) return false;
  auto* job = new QKeychain::DeletePasswordJob(service_);
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->setKey(key);
  if (!runJob(job)) {
    qWarning() << "Credential store did not answer";
    job->setAutoDelete(true);
    silent_ = true;
    return false;
  }
  const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
  delete job;
  return ok;
}
