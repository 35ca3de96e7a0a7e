/*
 * Runs the real queue, codec and HTTP transport together against a loopback server whose fault
 * setting decides how it answers. Some slots call the transport directly through sendOnce(); the
 * others enqueue records in a queue from makeQueue(), drive it with pump(), and read the result
 * back from the record on disk and the server's journal. The queue's clock is the member now,
 * moved by hand, while network timeouts and the queue's timer run in real time. Completions arrive
 * through the event loop, so results have to be waited for rather than read straight after pump().
 */
#include "LoopbackReportServer.h"
#include "OrvoAnalysisData.pb.h"
#include "OutboxFixture.h"
#include "ThreatReportCodec.h"
#include "ThreatReportQueue.h"
#include "ThreatReportTransport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using Fault = LoopbackReportServer::Fault;
// QFETCH and addColumn carry values in a QVariant, which needs the enum registered as a metatype.
// The macro has to stand at global scope, before the first use of the type as a column.
Q_DECLARE_METATYPE(LoopbackReportServer::Fault)

namespace {

// Start of virtual time in milliseconds. A fixed value makes each due time exact: a first failure
// with 503 at kStart is due again at kStart + 10000.
constexpr qint64 kStart = 1700000000000;

// Reads the event id back out of the protobuf bytes the server received. Bytes that do not parse,
// or that hold other than one params entry, give an empty string, which then fails the comparison
// with the real id.
QString uidOf(const QByteArray &wire)
{
    com::lumo::event::entity::Analysis analysis;
    if (!analysis.ParseFromArray(wire.constData(), int(wire.size())) || analysis.params_size() != 1)
        return {};
    return QString::fromStdString(analysis.params(0).eventuid());
}

} // namespace

// The outbox against real HTTP on 127.0.0.1: sender outcomes, attempt bounds
// and the retry schedule under each fault, on virtual time.
class ThreatReportDeliveryTest : public QObject
{
    Q_OBJECT

    LoopbackReportServer server;
    // Replaced by init() before each slot and data row, which also deletes the previous directory,
    // so no record carries over.
    std::unique_ptr<QTemporaryDir> temp;
    QNetworkAccessManager manager;
    // The queue's clock lambda reads this member through this, so adding to it moves the queue's
    // time at once without waiting.
    qint64 now = kStart;

    using Outcome = std::optional<std::pair<bool, int>>;

    // Sends one request without a queue and waits up to 10 s for its completion. An empty result
    // means the sender did not call back at all, which differs from a reported failure such as
    // (false, 0).
    Outcome sendOnce(const QByteArray &bytes, ThreatReportTransport::Timeouts timeouts = {})
    {
        // Shared with the completion lambda because a completion can arrive after the wait has
        // given up and this function has returned; a reference to a local would then dangle.
        auto result = std::make_shared<Outcome>();
        ThreatReportTransport::create(&manager, server.url(), "orvocloud", timeouts)(
            bytes, [result](bool ok, int status) { *result = std::make_pair(ok, status); });
        if (!QTest::qWaitFor([&] { return result->has_value(); }, 10000))
            return {};
        return *result;
    }

    // Builds a queue on the test's folder with the real encoder and transport. Both timeouts are
    // 300 ms, so an unanswered attempt ends soon enough for the retry loop to go through five of
    // them.
    std::unique_ptr<ThreatReportQueue> makeQueue()
    {
        auto queue = std::make_unique<ThreatReportQueue>(temp->path() + "/outbox");
        queue->setClock([this] { return now; });
        // The encoder is held by the queue it points to, so a plain pointer is enough. It stays
        // valid after the return, since moving the unique_ptr does not move the object.
        ThreatReportQueue *raw = queue.get();
        const auto context = OutboxFixture::context();
        queue->configure(
            "route-A",
            [raw, context](const QJsonObject &snapshot) {
                return ThreatReportCodec::encode(snapshot, context, raw->droppedCount());
            },
            ThreatReportTransport::create(&manager, server.url(), "orvocloud", {300, 300}));
        return queue;
    }

    // Reads the file anew on each call, so QTRY_COMPARE sees the state the queue has persisted,
    // not a copy.
    QJsonObject recordOf(const QJsonObject &event)
    {
        return OutboxFixture::readJson(OutboxFixture::recordPath(temp->path() + "/outbox", event));
    }

private slots:
    void init()
    {
        temp = std::make_unique<QTemporaryDir>();
        QVERIFY(server.start());
        // The server object is shared by all slots, so a fault set by the previous one has to be
        // cleared here.
        server.setFault(Fault::Ack);
        now = kStart;
    }

    void cleanup() { server.stop(); }

    // The ok column is true just for Ack: a 200 whose body is not the expected acknowledgement
    // still counts as failure, yet its status is reported as 200. A connection that closes without
    // a reply has status 0.
    void senderOutcomes_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::newRow("acknowledged") << Fault::Ack << true << 200;
        QTest::newRow("plain success") << Fault::PlainSuccess << false << 200;
        QTest::newRow("redirect not followed") << Fault::Redirect << false << 302;
        QTest::newRow("not found") << Fault::NotFound << false << 404;
        QTest::newRow("unavailable") << Fault::ServerError << false << 503;
        QTest::newRow("oversized acknowledgement") << Fault::HugeBody << false << 200;
        QTest::newRow("connection closed") << Fault::Close << false << 0;
    }

    void senderOutcomes()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, ok);
        QFETCH(int, status);
        server.setFault(fault);
        const QByteArray wire = ThreatReportCodec::encode(OutboxFixture::event(), OutboxFixture::context(), 0);
        const Outcome outcome = sendOnce(wire);
        // Checked before the dereferences below, as an empty outcome would mean the sender never
        // completed.
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->first, ok);
        QCOMPARE(outcome->second, status);

        // Qt's HTTP stack itself resends once when a connection closes without a reply.
        const auto journal = server.journal();
        QCOMPARE(journal.size(), fault == Fault::Close ? 2 : 1);
        QCOMPARE(journal[0].target, QByteArray("/open/event/analysisLog"));
        QCOMPARE(journal[0].contentType, QByteArray("application/x-protobuf; charset=utf-8"));
        QCOMPARE(journal[0].userAgent, QByteArray("Logger/1.0"));
        QCOMPARE(journal[0].appId, QByteArray("orvocloud"));
        QCOMPARE(journal[0].body, wire);
    }

    void hungAttemptEndsWithinItsBound()
    {
        server.setFault(Fault::NoAnswer);
        QElapsedTimer elapsed;
        elapsed.start();
        // The first value is the transfer timeout, the second the bound on the whole attempt. With
        // 60000 and 300 the overall bound has to be the one that ends it; the later call swaps the
        // values to test the other.
        Outcome outcome = sendOnce("x", {60000, 300});
        QVERIFY(outcome.has_value());
        QCOMPARE(*outcome, std::make_pair(false, 0));
        // The lower limit leaves 50 ms of timer slack under the 300 ms bound. The upper one is
        // below the 10 s wait in sendOnce(), so the sender itself must have finished.
        QVERIFY(elapsed.elapsed() >= 250 && elapsed.elapsed() < 5000);

        // No data moving for the transfer timeout ends it too.
        elapsed.restart();
        outcome = sendOnce("x", {300, 60000});
        QVERIFY(outcome.has_value());
        QCOMPARE(*outcome, std::make_pair(false, 0));
        QVERIFY(elapsed.elapsed() < 5000);

        // With no server listening the sender must still call back, again with status 0, here
        // under its default timeouts.
        server.stop();
        QCOMPARE(sendOnce("x"), Outcome(std::make_pair(false, 0)));
    }

    // The table holds the delay after each consecutive failure; its repeated 300000 shows that the
    // delay stops growing. A 404 waits an hour every time, so three rounds are enough to show a
    // flat schedule.
    void retriesFollowTheScheduleUnderEachFault_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<qint64>>("delays");
        const QList<qint64> table{10000, 30000, 60000, 300000, 300000};
        QTest::newRow("no answer") << Fault::NoAnswer << 0 << table;
        QTest::newRow("closed") << Fault::Close << 0 << table;
        QTest::newRow("302") << Fault::Redirect << 302 << table;
        QTest::newRow("503") << Fault::ServerError << 503 << table;
        QTest::newRow("plain success") << Fault::PlainSuccess << 200 << table;
        QTest::newRow("404") << Fault::NotFound << 404 << QList<qint64>(3, 3600000);
    }

    void retriesFollowTheScheduleUnderEachFault()
    {
        QFETCH(Fault, fault);
        QFETCH(int, status);
        QFETCH(QList<qint64>, delays);
        server.setFault(fault);
        auto queue = makeQueue();
        const QJsonObject event = OutboxFixture::event();
        QVERIFY(queue->enqueue(event, 3, QString(), "route-A"));
        for (int attempt = 0; attempt < delays.size(); ++attempt) {
            queue->pump();
            // The attempt completes later through the event loop. Waiting for the failure count
            // first means the status and due time read below belong to this attempt and not the
            // one before.
            QTRY_COMPARE(recordOf(event).value("failures").toInt(), attempt + 1);
            const QJsonObject stored = recordOf(event);
            QCOMPARE(stored.value("last_http_status").toInt(), status);
            QCOMPARE(stored.value("next_at").toString().toLongLong() - now, delays[attempt]);
            // Moves time exactly to the due moment, so a record is due when next_at equals now.
            // With the table, attempts run at kStart, kStart + 10000, kStart + 40000 and so on.
            now += delays[attempt];
        }
        server.setFault(Fault::Ack);
        queue->pump();
        QTRY_VERIFY(!QFile::exists(OutboxFixture::recordPath(temp->path() + "/outbox", event)));

        const auto journal = server.journal();
        if (fault == Fault::Close)
            QVERIFY(journal.size() > delays.size());
        else if (fault == Fault::NoAnswer)  // an attempt that times out before the server read it
            QVERIFY(journal.size() >= delays.size());
        else
            QCOMPARE(journal.size(), delays.size() + 1);
        // The encoded bytes are kept with the record, so retries repeat the first body exactly,
        // and the last delivery does too.
        for (const auto &request : journal)
            QCOMPARE(request.body, journal.first().body);
        QCOMPARE(uidOf(journal.first().body), event.value("id").toString());
    }

    void serviceDownThenUpDeliversEachOnce()
    {
        // Remembered so the server can come back on the port that the queue's transport was
        // created with; on another port the records could not reach it.
        const quint16 port = server.port();
        server.stop();
        auto queue = makeQueue();
        QList<QJsonObject> events;
        for (int i = 0; i < 5; ++i) {
            events.append(OutboxFixture::event());
            QVERIFY(queue->enqueue(events.last(), 2, QString(), "route-A"));
            // Gives each record its own creation time.
            ++now;
        }
        QCOMPARE(OutboxFixture::recordNames(temp->path() + "/outbox").size(), 5);
        // Each attempt fails without a reply; the timer runs the passes.
        for (const QJsonObject &event : events)
            QTRY_COMPARE(recordOf(event).value("failures").toInt(), 1);
        QCOMPARE(OutboxFixture::recordNames(temp->path() + "/outbox").size(), 5);

        QVERIFY(server.start(port));
        // All five have failed once, and a first failure waits 10000 ms, so this makes all of them
        // due. The single pump() starts the first and the others follow without further calls.
        now += 10000;
        queue->pump();
        QTRY_VERIFY(OutboxFixture::recordNames(temp->path() + "/outbox").isEmpty());
        QSet<QString> delivered;
        for (const auto &request : server.journal())
            delivered.insert(uidOf(request.body));
        // Five requests carrying five different ids mean that nothing was lost and nothing was
        // sent twice.
        QCOMPARE(server.requestCount(), 5);
        QCOMPARE(delivered.size(), 5);
        for (const QJsonObject &event : events)
            QVERIFY(delivered.contains(event.value("id").toString()));

        // An hour is the longest retry delay, so a record wrongly left behind would be due by now
        // and be sent during the short wait.
        now += 3600000;
        queue->pump();
        QTest::qWait(100);
        QCOMPARE(server.requestCount(), 5);
    }
};

// Runs the slots under a QCoreApplication, which gives the network code an event loop without
// needing a display. The .moc include below is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(ThreatReportDeliveryTest)
#include "ThreatReportDeliveryTest.moc"
