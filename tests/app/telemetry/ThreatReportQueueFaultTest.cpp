/*
 * Puts the queue in front of files, links and locks that it cannot use, and checks what is sent,
 * kept, deleted or counted as lost. Nothing goes over the network: the harness's fake sender
 * collects the bytes in fake.sent, and a slot ends an attempt by calling fake.complete(). The
 * usual path is enqueue(), configure(), pump() and then complete(), with record() and health()
 * reading the files back. A .lease file beside a record marks it as in flight, while queue.lock
 * covers changes to the folder, so a slot can hold either one to act as another process.
 */
#include "QueueHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QtTest>

#include <unistd.h>

// Damage and faults on disk: corrupt records, links, busy or stale locks,
// failed writes and a queue destroyed with a record in flight.
class ThreatReportQueueFaultTest : public QueueHarness
{
    Q_OBJECT

private slots:
    void init() { reset(); }

    void corruptRecordsAreRemovedWithoutBlockingOthers()
    {
        auto queue = makeQueue();
        // Has the lowest priority, while some damaged records below claim priority 5, so it is
        // sent only if the damaged ones are cleared out of its way.
        const QJsonObject good = enqueue(*queue, 0);
        // Each entry fails in its own way: not JSON, not an object, a different schema number, an
        // empty snapshot, and a size far over the limit. All the names fit the pattern of a
        // record, so the queue does pick them up.
        const QMap<QString, QByteArray> corrupt{
            {"event-garbage.json", "\x01\x02not json"},
            {"event-array.json", "[1,2]"},
            {"event-schema.json", R"({"schema":2,"snapshot":{"id":"x"},"priority":5})"},
            {"event-nosnapshot.json", R"({"schema":1,"snapshot":{},"priority":5})"},
            {"event-huge.json", QByteArray(300000, ' ')},
        };
        for (auto it = corrupt.begin(); it != corrupt.end(); ++it)
            QVERIFY(OutboxFixture::writeRaw(folder + "/" + it.key(), it.value()));
        // A torn temporary from a crashed writer is not a record.
        const QString torn = folder + "/.event-" + good.value("id").toString() + ".json.tmp-Ab12Cd";
        QVERIFY(OutboxFixture::writeRaw(torn, "{\"schema\":1,\"snaps"));

        configure(*queue);
        queue->pump();
        QCOMPARE(fake.sent.size(), 1);
        QVERIFY(fake.sent.first().contains(good.value("id").toString().toLatin1()));
        QCOMPARE(OutboxFixture::recordNames(folder), QStringList{QFileInfo(path(good)).fileName()});
        // One loss for each damaged file. The torn temporary is not counted, and it is left in
        // place both by the pass and by the completion.
        QCOMPARE(queue->droppedCount(), 5);
        QCOMPARE(health().value("last_reason").toString(), "corrupt_record");
        QVERIFY(QFile::exists(torn));
        fake.complete(true, 200);
        QVERIFY(QFile::exists(torn));
    }

    void symbolicLinksAreIgnored()
    {
        auto queue = makeQueue();
        const QJsonObject good = enqueue(*queue, 1);
        // A record behind a link: not listed, not sent, not deleted.
        const QString outside = temp->path() + "/outside.json";
        // The copy is a valid record, so being a link is the one reason to ignore it.
        QVERIFY(QFile::copy(path(good), outside));
        const QString linked = folder + "/event-" + OutboxFixture::event().value("id").toString() + ".json";
        QVERIFY(QFile::link(outside, linked));
        QCOMPARE(queue->records().size(), 1);

        // health.json behind a link reads as 0 and is never written through.
        const QString healthTarget = temp->path() + "/health-target.json";
        QVERIFY(OutboxFixture::writeRaw(healthTarget, R"({"dropped":"77"})"));
        QVERIFY(QFile::link(healthTarget, folder + "/health.json"));
        QCOMPARE(queue->droppedCount(), 0);
        // A loss that cannot be written to health.json is logged as critical, since the counter
        // itself cannot show it.
        QTest::ignoreMessage(QtCriticalMsg, "Threat outbox could not persist loss diagnostics");
        queue->noteLoss("corrupt_record");
        QCOMPARE(OutboxFixture::readJson(healthTarget).value("dropped").toString(), "77");

        configure(*queue);
        queue->pump();
        QCOMPARE(fake.sent.size(), 1);
        fake.complete(true, 200);
        // The real record is gone now, so the linked one would be next in turn if links were
        // followed.
        queue->pump();
        QCOMPARE(fake.sent.size(), 1);
        QVERIFY(QFileInfo(linked).isSymLink());
        QCOMPARE(OutboxFixture::readJson(outside), OutboxFixture::readJson(linked));
    }

    void linkedFolderIsRefused()
    {
        const QString real = temp->path() + "/real";
        QVERIFY(QDir().mkpath(real));
        // The parent has to exist before the link can be created in it; the folder itself must
        // not, as the link takes its name.
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        QVERIFY(QFile::link(real, folder));
        auto queue = makeQueue();
        QVERIFY(!queue->enqueue(OutboxFixture::event(), 1, QString(), "route-A"));
        configure(*queue);
        // A running timer is only brought forward, so it is stopped first; the interval read below
        // is then the one this pass asked for.
        timerOf(*queue)->stop();
        queue->pump();
        QCOMPARE(timerOf(*queue)->interval(), 1000);
        // Not even a lock file may appear in the target, so the link has to be noticed before the
        // folder is used.
        QVERIFY(QDir(real).isEmpty());
    }

    void damagedHealthResetsTheCounter()
    {
        auto queue = makeQueue();
        // Creates the folder, so that the damaged health file can be put there.
        QVERIFY(!enqueue(*queue, 1).isEmpty());
        QVERIFY(OutboxFixture::writeRaw(folder + "/health.json", QByteArray(5000, ' ')));
        QCOMPARE(queue->droppedCount(), 0);
        // Counting starts again from nothing: an unreadable total reads as 0, and this loss makes
        // it 1.
        queue->noteLoss("capacity_eviction");
        QCOMPARE(health().value("dropped").toString(), "1");
        QVERIFY(OutboxFixture::writeRaw(folder + "/health.json", R"(["dropped"])"));
        QCOMPARE(queue->droppedCount(), 0);
        // The total is stored as a string, so a JSON number is treated as damage and also reads as
        // 0.
        QVERIFY(OutboxFixture::writeRaw(folder + "/health.json", R"({"dropped":12})"));
        QCOMPARE(queue->droppedCount(), 0);
        QCOMPARE(OutboxFixture::mode(folder + "/health.json"), 0600);
    }

    void unencodableRecordsWaitAnHour()
    {
        auto queue = makeQueue();
        const QJsonObject refused = enqueue(*queue, 3);
        const QJsonObject huge = enqueue(*queue, 2);
        // The encoder refuses one record by returning no bytes and answers the other with 300000
        // bytes, over the limit for a payload. Neither starts an attempt, so a single pass gets
        // through both.
        queue->configure(
            "route-A",
            [&](const QJsonObject &snapshot) {
                return snapshot.value("id") == refused.value("id") ? QByteArray() : QByteArray(300000, 'w');
            },
            fake.sender());
        QTest::ignoreMessage(QtWarningMsg, "Threat outbox encoding failed; record retained");
        QTest::ignoreMessage(QtWarningMsg, "Threat outbox wire payload too large; record retained");
        queue->pump();
        QVERIFY(fake.sent.isEmpty());
        for (const QJsonObject &event : {refused, huge}) {
            const QJsonObject stored = record(event);
            QCOMPARE(stored.value("next_at").toString(), QString::number(now + 3600000));
            // Nothing encoded is stored, so both records are encoded afresh when the hour is over.
            QVERIFY(!stored.contains("wire"));
        }
    }

    void busyQueueLockDefersWork()
    {
        auto queue = makeQueue();
        const QJsonObject event = enqueue(*queue, 1);
        // A second QLockFile on the same path conflicts even within one process, so it can stand
        // in for another program holding the lock.
        QLockFile other(folder + "/queue.lock");
        QVERIFY(other.tryLock(0));

        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!queue->enqueue(OutboxFixture::event(), 1, QString(), "route-A"));
        // enqueue() waits about 200 ms for the lock before giving up; 190 leaves room for timer
        // rounding.
        QVERIFY(elapsed.elapsed() >= 190);
        QCOMPARE(OutboxFixture::recordNames(folder).size(), 1);
        // The caller is told by the false result; a report turned away by a busy lock is not added
        // to the loss count.
        QCOMPARE(queue->droppedCount(), 0);

        configure(*queue);
        timerOf(*queue)->stop();
        queue->pump();
        QVERIFY(fake.sent.isEmpty());
        QCOMPARE(timerOf(*queue)->interval(), 1000);

        // An acknowledgement that cannot take the lock leaves the record to be sent again.
        other.unlock();
        queue->pump();
        QCOMPARE(fake.sent.size(), 1);
        QVERIFY(other.tryLock(0));
        QTest::ignoreMessage(QtWarningMsg, "Threat outbox completion lock unavailable; original record retained");
        // Deleting the record needs the queue lock, so the acknowledged record stays. Its lease is
        // released all the same, or the next pass could not take it up again.
        fake.complete(true, 200);
        QVERIFY(QFile::exists(path(event)));
        QVERIFY(!QFile::exists(path(event) + ".lease"));
        other.unlock();
        queue->pump();
        QCOMPARE(fake.sent.size(), 2);
        // The receiver gets the same report twice in this case, with identical bytes and therefore
        // the same event id.
        QCOMPARE(fake.sent[1], fake.sent[0]);
    }

    void failedWritesAreReported()
    {
        auto queue = makeQueue();
        // Something that is not a file already takes the record's name.
        const QJsonObject blocked = OutboxFixture::event();
        // Creates a directory under the record's file name, so the file cannot be written there.
        QVERIFY(QDir().mkpath(path(blocked)));
        QVERIFY(!queue->enqueue(blocked, 1, QString(), "route-A"));
        QCOMPARE(health().value("last_reason").toString(), "write_failed_or_oversized");
        QVERIFY(QDir().rmdir(path(blocked)));

        // Retry bookkeeping that cannot be written: the record stays due, and
        // the next pass waits 10 s rather than resending at once.
        const QJsonObject event = enqueue(*queue, 1);
        configure(*queue);
        queue->pump();
        QCOMPARE(fake.sent.size(), 1);
        const QString moved = temp->path() + "/moved.json";
        // Swaps the record for a link to itself while it is in flight. The queue does not write
        // through links, so saving the failure has to fail.
        QVERIFY(QFile::rename(path(event), moved));
        QVERIFY(QFile::link(moved, path(event)));
        QTest::ignoreMessage(QtWarningMsg, "Threat outbox retry metadata could not be persisted");
        timerOf(*queue)->stop();
        fake.complete(false, 503);
        // Still 0 in the target, which shows that the failure count was not written through the
        // link.
        QCOMPARE(OutboxFixture::readJson(moved).value("failures").toInt(), 0);
        QCOMPARE(timerOf(*queue)->interval(), 10000);
    }

    void lockOfAGoneProcessIsBroken()
    {
        auto queue = makeQueue();
        QVERIFY(!enqueue(*queue, 1).isEmpty());
        // A lock left by a process that no longer exists (no host line: this machine).
        QVERIFY(OutboxFixture::writeRaw(folder + "/queue.lock", "2147483646\nOrvocloud\n\n"));
        // Succeeds only by breaking the abandoned lock and taking it over; releasing it afterwards
        // removes the file, as checked below.
        QVERIFY(!enqueue(*queue, 1).isEmpty());
        QVERIFY(!QFile::exists(folder + "/queue.lock"));
    }

    void destroyedQueueLeavesRecordForTheNextRun()
    {
        auto queue = makeQueue();
        const QJsonObject event = enqueue(*queue, 1);
        configure(*queue);
        queue->pump();
        QCOMPARE(fake.sent.size(), 1);
        const QJsonObject inFlight = record(event);
        // Taken out of the fake so it can be called after the queue has been destroyed, as a late
        // network reply would be.
        ThreatReportQueue::Completion late = std::move(fake.pending);
        queue.reset();
        QVERIFY(!QFile::exists(path(event) + ".lease"));
        // Destruction gives up the lease but leaves the record as it was: the interrupted attempt
        // is not counted as a failure and adds no delay.
        QCOMPARE(record(event), inFlight);
        late(true, 200); // the queue is gone: nothing happens
        QVERIFY(QFile::exists(path(event)));

        auto next = makeQueue();
        configure(*next);
        next->pump();
        QCOMPARE(fake.sent.size(), 2);
        // The second queue sends the bytes stored by the first, so a restart between sending and
        // acknowledgement does not change the payload.
        QCOMPARE(fake.sent[1], fake.sent[0]);
        fake.complete(true, 200);
        QVERIFY(!QFile::exists(path(event)));
    }

    void unreadableRecordIsKept()
    {
        // File permissions do not stop root from reading, so the failure could not be produced.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        auto queue = makeQueue();
        const QJsonObject event = enqueue(*queue, 1);
        // Takes away every permission. A record that cannot be opened may still be intact, so it
        // is kept, unlike one that was read and found corrupt.
        QVERIFY(QFile::setPermissions(path(event), QFileDevice::Permissions()));
        configure(*queue);
        QTest::ignoreMessage(QtWarningMsg, "Threat outbox record unreadable; retained for later retry");
        queue->pump();
        QVERIFY(fake.sent.isEmpty());
        QVERIFY(QFile::exists(path(event)));
    }
};

QTEST_GUILESS_MAIN(ThreatReportQueueFaultTest)
#include "ThreatReportQueueFaultTest.moc"
