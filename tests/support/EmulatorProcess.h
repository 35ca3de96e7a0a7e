#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// Runs emulator/run for a C++/Qt test and reads the addresses it prints.
// start() blocks until the addresses arrive (or the time-out); stop() sends SIGTERM and waits.
class EmulatorProcess {
public:
    EmulatorProcess();
    ~EmulatorProcess();

    // Beside a loaded machine's other work a start can take a minute; the bound only ends a broken one.
    bool start(const QString& fixture = QString(), int timeoutMs = 120000);
    void stop();

    bool isRunning() const;
    QString errorString() const { return error_; }
    const QJsonObject& addresses() const { return addresses_; }
    // e.g. url("api", "/user/login"); plain true gives the service's plain-HTTP address
    QUrl url(const QString& service, const QString& path, bool plain = false) const;
    QString caFile() const;
    // TLS settings that trust the emulator's CA, for QNetworkRequest::setSslConfiguration
    QSslConfiguration sslConfiguration() const;

private:
    std::unique_ptr<QTemporaryDir> stateDir_;
    QProcess process_;
    QJsonObject addresses_;
    QString error_;
};
