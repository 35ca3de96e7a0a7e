/*
 * Drives a dispatcher over a temporary outbox folder and a loopback HTTP server, checking when
 * reports reach the disk, when they go out and what shutdown() leaves behind. The dispatcher does
 * its work on a separate thread, so a slot either polls with the QTRY macros or calls shutdown(),
 * which waits for that thread, before it reads the folder. Reports may be enqueued before
 * configure(), but nothing is sent until the route and server address are known.
 */
#include "LoopbackReportServer.h"
#include "OutboxFixture.h"
#include "ThreatReportDispatcher.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The dispatcher as the reporter drives it from the user-interface thread.
class ThreatReportDispatcherTest : public QObject
{
    Q_OBJECT

    LoopbackReportServer server;
    std::unique_ptr<QTemporaryDir> temp;
    QString folder;

    // The route matches the one the slots enqueue with; a record stored for another route would
    // stay unsent.
    void configure(ThreatReportDispatcher &dispatcher)
    {
        dispatcher.configure("route-A", OutboxFixture::context(), server.url(), "orvocloud");
    }

private slots:
    void init()
    {
        temp = std::make_unique<QTemporaryDir>();
        // Not created here, so the first enqueue has to make the missing directories itself.
        folder = temp->path() + "/threat-report-outbox-v1/machine";
        QVERIFY(server.start());
        server.setFault(LoopbackReportServer::Fault::Ack);
    }

    void cleanup() { server.stop(); }

    void reportsQueuedBeforeConfigureGoOutAfterIt()
    {
        ThreatReportDispatcher dispatcher(folder);
        QCOMPARE(dispatcher.objectName(), "ThreatReportWorker");
        QVERIFY(dispatcher.isRunning());
        // Event and record both come from the time before the route is known: the context argument
        // is empty and so is the route passed to enqueue(). The report must still go out once
        // route-A is configured.
        const QJsonObject event = OutboxFixture::event("scan_result", OutboxFixture::context(""));
        dispatcher.enqueue(event, 3, "scan_result:A:B", QString());
        QTRY_VERIFY(QFile::exists(OutboxFixture::recordPath(folder, event)));
        // Gives a premature request time to arrive, since the count would be 0 immediately in any
        // case.
        QTest::qWait(100);
        QCOMPARE(server.requestCount(), 0);

        configure(dispatcher);
        QTRY_VERIFY(OutboxFixture::recordNames(folder).isEmpty());
        QCOMPARE(server.requestCount(), 1);
        QVERIFY(server.journal().first().body.contains(event.value("id").toString().toLatin1()));
    }

    void shutdownIsFinalAndIdempotent()
    {
        auto dispatcher = std::make_unique<ThreatReportDispatcher>(folder);
        dispatcher->shutdown();
        QVERIFY(dispatcher->isFinished());
        dispatcher->shutdown();
        const QJsonObject event = OutboxFixture::event();
        // Has to be registered before the call that logs it. The slot also fails if the message
        // does not appear, so this checks that a late report is logged and not silently discarded.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QString("Threat report received after delivery shutdown; event= \"%1\"")
                                                          .arg(event.value("id").toString())));
        dispatcher->enqueue(event, 1, QString(), "route-A");
        configure(*dispatcher);
        // Destroys a dispatcher that has already been shut down twice, so the folder is checked
        // after the destructor has had its chance to write.
        dispatcher.reset();
        QVERIFY(OutboxFixture::recordNames(folder).isEmpty());
    }

    void shutdownRunsEverythingPostedBeforeIt()
    {
        ThreatReportDispatcher dispatcher(folder);
        QList<QJsonObject> events;
        for (int i = 0; i < 3; ++i) {
            events.append(OutboxFixture::event());
            dispatcher.enqueue(events.last(), 2, QString(), "route-A");
        }
        // No waiting comes before this call, so the three enqueues may still be pending. All three
        // records must exist on return, which shows that shutdown() lets earlier work finish
        // first.
        dispatcher.shutdown();
        QCOMPARE(OutboxFixture::recordNames(folder).size(), 3);
    }

    void refusedReportIsLoggedAsNotQueued()
    {
        ThreatReportDispatcher dispatcher(folder);
        QJsonObject event = OutboxFixture::event();
        event.insert("id", "bad-id");
        QTest::ignoreMessage(QtCriticalMsg, R"(Threat report could not be durably queued; event= "bad-id")");
        dispatcher.enqueue(event, 2, QString(), "route-A");
        // Ends the worker before health.json is read, so both the expected message and the loss
        // entry are in place.
        dispatcher.shutdown();
        QCOMPARE(OutboxFixture::readJson(folder + "/health.json").value("last_reason").toString(), "invalid_event_id");
    }

    void shutdownEndsPromptlyWhileARequestHangs()
    {
        server.setFault(LoopbackReportServer::Fault::NoAnswer);
        ThreatReportDispatcher dispatcher(folder);
        const QJsonObject event = OutboxFixture::event();
        dispatcher.enqueue(event, 2, QString(), "route-A");
        configure(dispatcher);
        // Makes sure that the request has reached the server, so that shutdown() really has one in
        // flight to abandon.
        QTRY_COMPARE(server.requestCount(), 1);

        QElapsedTimer elapsed;
        elapsed.start();
        dispatcher.shutdown();
        QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
        // Left on disk, its lease released, for a later run.
        const QString path = OutboxFixture::recordPath(folder, event);
        QVERIFY(QFile::exists(path));
        QVERIFY(!QFile::exists(path + ".lease"));
        // The encoded bytes are stored before sending, so an abandoned attempt leaves them in the
        // record for the next run to send unchanged.
        QVERIFY(OutboxFixture::readJson(path).contains("wire"));
    }
};

QTEST_GUILESS_MAIN(ThreatReportDispatcherTest)
#include "ThreatReportDispatcherTest.moc"
