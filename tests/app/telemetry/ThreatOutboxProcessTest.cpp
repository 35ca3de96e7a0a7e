#include "LoopbackReportServer.h"
#include "OutboxFixture.h"
#include "ThreatReportQueue.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Several program runs on one outbox folder: a run killed while its reply is
// held, and two runs sending side by side.
class ThreatOutboxProcessTest : public QObject
{
    Q_OBJECT

    LoopbackReportServer server;
    std::unique_ptr<QTemporaryDir> temp;
    QString folder;
    QList<QProcess *> peers;

    QProcess *startPeer(int reports)
    {
        auto *peer = new QProcess(this);
        peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer->start(ORVO_OUTBOX_PEER, {folder, server.url(), QString::number(reports)});
        peers.append(peer);
        return peer->waitForStarted() ? peer : nullptr;
    }

    static void killPeer(QProcess *peer)
    {
        peer->kill();
        peer->waitForFinished();
    }

private slots:
    void init()
    {
        temp = std::make_unique<QTemporaryDir>();
        folder = temp->path() + "/outbox";
        QVERIFY(server.start());
    }

    void cleanup()
    {
        for (QProcess *peer : peers) {
            killPeer(peer);
            delete peer;
        }
        peers.clear();
        server.stop();
    }

    void killedRunResendsIdenticalBytesAfterRestart()
    {
        server.setFault(LoopbackReportServer::Fault::Hold);
        QProcess *first = startPeer(1);
        QVERIFY(first);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, 10000);
        const QStringList names = OutboxFixture::recordNames(folder);
        QCOMPARE(names.size(), 1);
        const QString path = folder + "/" + names.first();
        const QJsonObject held = OutboxFixture::readJson(path);
        killPeer(first);
        QCOMPARE(OutboxFixture::readJson(path), held);

        server.setFault(LoopbackReportServer::Fault::Ack);
        QProcess *second = startPeer(0);
        QVERIFY(second);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 10000);
        const auto journal = server.journal();
        QCOMPARE(journal.size(), 2);
        QCOMPARE(journal[1].body, journal[0].body);
        QCOMPARE(QByteArray::fromBase64(held.value("wire").toString().toLatin1()), journal[0].body);

        // Acknowledged and deleted: no later run sends it again.
        killPeer(second);
        QVERIFY(startPeer(0));
        QTest::qWait(500);
        QCOMPARE(server.requestCount(), 2);
    }

    void twoRunsNeverSendOneRecordAtOnce()
    {
        ThreatReportQueue queue(folder);
        QSet<QString> queued;
        for (int i = 0; i < 12; ++i) {
            const QJsonObject event = OutboxFixture::event();
            QVERIFY(queue.enqueue(event, i % 3, QString(), "route-A"));
            queued.insert(event.value("id").toString());
        }
        // The first answers wait until both runs are sending: a run that starts
        // late on a busy machine would otherwise find the queue already empty.
        server.setFault(LoopbackReportServer::Fault::Hold);
        QVERIFY(startPeer(0));
        QVERIFY(startPeer(0));
        QTRY_COMPARE_WITH_TIMEOUT(server.maxConcurrent(), 2, 20000);
        server.setFault(LoopbackReportServer::Fault::Ack);
        server.setDelayMs(250);
        server.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(OutboxFixture::recordNames(folder).isEmpty(), 20000);
        QCOMPARE(server.maxConcurrentSameBody(), 1);
        // Delivery is at least once: on a busy machine an acknowledged record whose
        // completion misses the queue lock is sent again, but never while it is in flight.
        QVERIFY(server.requestCount() >= 12);
        QSet<QByteArray> bodies;
        for (const auto &request : server.journal())
            bodies.insert(request.body);
        QCOMPARE(bodies.size(), 12);
        for (const QString &id : queued) {
            QVERIFY(std::any_of(bodies.begin(), bodies.end(),
                                [&](const QByteArray &body) { return body.contains(id.toLatin1()); }));
        }
    }
};

QTEST_GUILESS_MAIN(ThreatOutboxProcessTest)
#include "ThreatOutboxProcessTest.moc"
