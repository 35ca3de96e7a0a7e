/*
 * Starts the emulator as a process and makes real HTTPS requests to it, to show that it answers
 * and that its certificate is accepted only with the test's own CA. The requests need a running
 * event loop, which `get` provides while it waits.
 */
#include "EmulatorProcess.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

class TestEmulatorProcess : public QObject {
    Q_OBJECT

private:
    static QNetworkReply* get(QNetworkAccessManager& manager, const QNetworkRequest& request)
    {
        QNetworkReply* reply = manager.get(request);
        // Waiting on the spy runs the event loop until the reply finishes or 10 s have passed.
        // After a timeout the reply is returned unfinished, and the caller owns it either way.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(10000);
        return reply;
    }

private slots:
    void startsServesOverTrustedHttpsAndStops()
    {
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
        QVERIFY(emulator.isRunning());
        QVERIFY(QFile::exists(emulator.caFile()));

        QNetworkAccessManager manager;
        QNetworkRequest request(emulator.url("api", "/configure/getSystemConfig?configKey=stream_resolution_list"));
        request.setSslConfiguration(emulator.sslConfiguration());
        // Declared after its manager, the reply is destroyed first; the manager is its parent and
        // would otherwise delete it a second time.
        std::unique_ptr<QNetworkReply> trusted(get(manager, request));
        QCOMPARE(trusted->error(), QNetworkReply::NoError);
        QCOMPARE(QJsonDocument::fromJson(trusted->readAll()).object().value("code").toInt(), 200);

        // Without the test CA the certificate check must fail (a fresh manager: no reused connection).
        QNetworkAccessManager plainManager;
        QNetworkRequest untrustedRequest(emulator.url("api", "/configure/getSystemConfig"));
        std::unique_ptr<QNetworkReply> untrusted(get(plainManager, untrustedRequest));
        QCOMPARE(untrusted->error(), QNetworkReply::SslHandshakeFailedError);

        emulator.stop();
        QVERIFY(!emulator.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestEmulatorProcess)
#include "tst_EmulatorProcess.moc"
