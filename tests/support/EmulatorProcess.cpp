/*
 * Runs the emulator as a child process and turns the JSON line it prints into service URLs and TLS
 * settings. A successful start() fills addresses_, the getters read it and stop() empties it, so
 * they give useful answers only between the two. The destructor stops the child as well.
 */
#include "EmulatorProcess.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QSslCertificate>

EmulatorProcess::EmulatorProcess() = default;

EmulatorProcess::~EmulatorProcess()
{
    stop();
}

bool EmulatorProcess::start(const QString& fixture, int timeoutMs)
{
    stop();
    stateDir_ = std::make_unique<QTemporaryDir>();
    QStringList args{QStringLiteral("--state"), stateDir_->path(), QStringLiteral("--exit-with-stdin")};
    if (!fixture.isEmpty())
        args << QStringLiteral("--fixture") << fixture;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(ORVO_EMULATOR_RUN), args);
    if (!process_.waitForStarted(timeoutMs)) {
        error_ = process_.errorString();
        return false;
    }
    // The allowance begins anew here, on top of the wait above, so the two waits together can take
    // twice timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    // Output may arrive in pieces; waiting for a full line keeps half an object from the parser.
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() || !process_.waitForReadyRead(int(deadline.remainingTime()))) {
            error_ = QStringLiteral("emulator printed no addresses");
            stop();
            return false;
        }
    }
    QJsonParseError parseError{};
    const auto doc = QJsonDocument::fromJson(process_.readLine(), &parseError);
    if (!doc.isObject()) {
        error_ = QStringLiteral("emulator addresses unreadable: ") + parseError.errorString();
        stop();
        return false;
    }
    addresses_ = doc.object();
    return true;
}

void EmulatorProcess::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    addresses_ = QJsonObject();
    // Deletes the directory, so it comes after the wait for the child that was given it.
    stateDir_.reset();
}

bool EmulatorProcess::isRunning() const
{
    return process_.state() == QProcess::Running && !addresses_.isEmpty();
}

QUrl EmulatorProcess::url(const QString& service, const QString& path, bool plain) const
{
    // With plain, "api" looks up "apiHttp"; a service that isn't listed gives a URL of the path
    // alone.
    const QString key = plain ? service + QStringLiteral("Http") : service;
    return QUrl(addresses_.value(key).toString() + path);
}

QString EmulatorProcess::caFile() const
{
    return addresses_.value(QStringLiteral("caFile")).toString();
}

QSslConfiguration EmulatorProcess::sslConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Replaces the default list, so the system's own CAs are not accepted with this configuration.
    config.setCaCertificates(QSslCertificate::fromPath(caFile()));
    return config;
}
