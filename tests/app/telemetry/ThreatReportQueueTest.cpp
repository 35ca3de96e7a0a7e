/*
 * Checks what enqueue() writes, which records coalescing and the limits remove, the order in which
 * pump() sends, and when a failed record is tried again. The harness replaces the network with a
 * fake sender: pump() starts at most one attempt and fake.complete() ends it, so a slot has to
 * complete one before the next can start. Retry times are compared with the virtual clock now,
 * which the slots move by hand. Most results are read from the files in the folder, because the
 * records there are the queue's state and are read again on each pass.
 */
#include "QueueHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QtTest>

// Records, limits, order of delivery and the retry schedule, on virtual time.
class ThreatReportQueueTest : public QueueHarness
{
    Q_OBJECT

private slots:
    void init() { reset(); }

    void enqueueWritesOwnerOnlyCompactRecord()
    {
        auto queue = makeQueue();
        const QJsonObject event = OutboxFixture::event();
        QVERIFY(queue->enqueue(event, 3, "scan_result:A:B", "route-A"));

        QFile file(path(event));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        const QJsonObject stored = QJsonDocument::fromJson(raw).object();
        // Writing the parsed object out again must give the same bytes, so the file holds no extra
        // whitespace or trailing text.
        QCOMPARE(raw, QJsonDocument(stored).toJson(QJsonDocument::Compact));
        // Times are stored as decimal strings, while priority and failures are numbers. A next_at
        // of "0" makes a new record due at once.
        const QJsonObject expected{{"schema", 1},         {"snapshot", event},          {"created", QString::number(kStart)},
                                   {"priority", 3},       {"coalesce", "scan_result:A:B"}, {"route", "route-A"},
                                   {"failures", 0},       {"next_at", "0"}};
        QCOMPARE(stored, expected);
        QCOMPARE(OutboxFixture::mode(path(event)), 0600);
        QCOMPARE(OutboxFixture::mode(folder), 0700);
        // No temporary file or lock is left behind.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(path(event)).fileName()});

        // The same event again changes nothing.
        now += 5000;
        // Returns true because the event is already stored. The priority, coalescing key, route
        // and time all differ here, yet the first record stays as it was.
        QVERIFY(queue->enqueue(event, 0, QString(), "route-B"));
        QCOMPARE(record(event), expected);
    }

    void existingFolderIsMadeOwnerOnly()
    {
        QVERIFY(QDir().mkpath(folder));
        // Sets mode 0705, which lets other users list and enter the folder; the next enqueue has
        // to tighten it to 0700.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther));
        auto queue = makeQueue();
        QVERIFY(!enqueue(*queue, 1).isEmpty());
        QCOMPARE(OutboxFixture::mode(folder), 0700);
    }

    void badIdAndOversizedEventsAreLost()
    {
        auto queue = makeQueue();
        QJsonObject bad = OutboxFixture::event();
        bad.insert("id", "not-a-uuid");
        // The loss is logged with its reason and the running total, and the same values go to
        // health.json.
        QTest::ignoreMessage(QtWarningMsg, R"(Threat outbox record not retained: "invalid_event_id" total= 1)");
        QVERIFY(!queue->enqueue(bad, 1, QString(), "route-A"));
        QCOMPARE(health().value("dropped").toString(), "1");
        QCOMPARE(health().value("last_reason").toString(), "invalid_event_id");
        QCOMPARE(health().value("last_time").toString(), QString::number(kStart));

        // (262,144 - 2,048) / 3 = 86,698 bytes of record is the largest accepted.
        const auto sized = [&](int recordBytes) {
            QJsonObject event = OutboxFixture::event();
            // Added before measuring, so the key, quotes and comma of the pad are already part of
            // the size.
            event.insert("pad", QString());
            const auto size = [&] {
                // Has to match the fields and values that enqueue() writes for priority 1, no
                // coalescing key and route-A. A field added to the record format must be added
                // here too, or the limit tested below shifts.
                return QJsonDocument(QJsonObject{{"schema", 1}, {"snapshot", event}, {"created", QString::number(now)},
                                                 {"priority", 1}, {"coalesce", ""}, {"route", "route-A"},
                                                 {"failures", 0}, {"next_at", "0"}})
                    .toJson(QJsonDocument::Compact)
                    .size();
            };
            event.insert("pad", QString(recordBytes - int(size()), 'x'));
            return event;
        };
        const QJsonObject largest = sized(86698);
        QVERIFY(queue->enqueue(largest, 1, QString(), "route-A"));
        QVERIFY(QFile::exists(path(largest)));
        // One byte over the limit: the division gives 86698.67, which is rounded down. The event
        // is refused before a file is created.
        const QJsonObject tooLarge = sized(86699);
        QVERIFY(!queue->enqueue(tooLarge, 1, QString(), "route-A"));
        QVERIFY(!QFile::exists(path(tooLarge)));
        QCOMPARE(health().value("last_reason").toString(), "oversized_event");
        // The bad id and the oversized event, one loss each.
        QCOMPARE(queue->droppedCount(), 2);
    }

    void coalescingReplacesOlderReportSilently()
    {
        auto queue = makeQueue();
        // A coalescing key counts together with its route: the third enqueue replaces this record,
        // while the one for route-B with the same key stays.
        const QJsonObject first = enqueue(*queue, 3, "scan_result:A:B");
        const QJsonObject otherRoute = enqueue(*queue, 3, "scan_result:A:B", "route-B");
        const QJsonObject second = enqueue(*queue, 3, "scan_result:A:B");
        QVERIFY(!QFile::exists(path(first)));
        QVERIFY(QFile::exists(path(otherRoute)));
        QVERIFY(QFile::exists(path(second)));
        // A replaced report is superseded by a newer one, so it is not counted as lost.
        QCOMPARE(queue->droppedCount(), 0);

        // A record in flight elsewhere (its lease held) stays: both are sent.
        QLockFile lease(path(second) + ".lease");
        // Holding the lease file makes the record look in flight to the queue, which then leaves
        // it alone instead of deleting it during a send.
        QVERIFY(lease.tryLock(0));
        const QJsonObject third = enqueue(*queue, 3, "scan_result:A:B");
        QVERIFY(QFile::exists(path(second)));
        QVERIFY(QFile::exists(path(third)));
    }

    void capacityEvictsLeastImportantOldest()
    {
        ThreatReportQueue::Limits limits;
        // The fourth record goes over the limit. Among priorities 2, 1, 1 and 1 the lowest is 1,
        // and the oldest of those is oldLow, so that one is removed.
        limits.maxRecords = 3;
        auto queue = makeQueue(limits);
        const QJsonObject important = enqueue(*queue, 2);
        const QJsonObject oldLow = enqueue(*queue, 1);
        const QJsonObject newerLow = enqueue(*queue, 1);
        QTest::ignoreMessage(QtWarningMsg, R"(Threat outbox record not retained: "capacity_eviction" total= 1)");
        const QJsonObject incoming = enqueue(*queue, 1);
        QVERIFY(!incoming.isEmpty());
        QVERIFY(!QFile::exists(path(oldLow)));
        QVERIFY(QFile::exists(path(important)) && QFile::exists(path(newerLow)) && QFile::exists(path(incoming)));
        QCOMPARE(health().value("last_reason").toString(), "capacity_eviction");

        // Every other record is more important: the newcomer itself goes.
        const QJsonObject unimportant = OutboxFixture::event();
        // With priority 0 the incoming event ranks below all three stored records. It is dropped
        // itself, enqueue() returns false, and the reason differs from that of an eviction.
        QVERIFY(!queue->enqueue(unimportant, 0, QString(), "route-A"));
        QVERIFY(!QFile::exists(path(unimportant)));
        QCOMPARE(OutboxFixture::recordNames(folder).size(), 3);
        QCOMPARE(health().value("last_reason").toString(), "capacity_rejected");
        QCOMPARE(queue->droppedCount(), 2);
    }

    void byteBudgetEvictsToo()
    {
        auto probe = makeQueue();
        const QJsonObject sample = enqueue(*probe, 1);
        // Measured from a real record so the budget follows the format; the sample is then
        // removed, as it would count against the budget.
        const qint64 size = QFileInfo(path(sample)).size();
        QVERIFY(QFile::remove(path(sample)));

        ThreatReportQueue::Limits limits;
        // Room for two and a half records. At 400 bytes each the budget is 1000: two take 800, a
        // third makes 1200, and the oldest has to go.
        limits.maxBytes = size * 5 / 2;
        auto queue = makeQueue(limits);
        const QJsonObject oldest = enqueue(*queue, 1);
        const QJsonObject middle = enqueue(*queue, 1);
        const QJsonObject newest = enqueue(*queue, 1);
        QVERIFY(!QFile::exists(path(oldest)));
        QVERIFY(QFile::exists(path(middle)) && QFile::exists(path(newest)));
    }

    void fullDefaultFolderEvictsOneRecord()
    {
        auto queue = makeQueue();
        QVERIFY(!enqueue(*queue, 3).isEmpty()); // creates the folder
        // 2,047 more records, written directly: priority 2, one older priority 1 and 0.
        QString lowest;
        QString low;
        // Starts at 1 because one record exists already, which brings the total to 2048, the
        // default limit. Writing the files directly means no limit is applied while filling.
        for (int i = 1; i < 2048; ++i) {
            const QJsonObject event = OutboxFixture::event();
            // One record has priority 0 and one has priority 1. The first must be evicted and the
            // second must survive, though it ranks next.
            const int priority = i == 7 ? 0 : (i == 9 ? 1 : 2);
            const QJsonObject stored{{"schema", 1}, {"snapshot", event},  {"created", QString::number(kStart + i)},
                                     {"priority", priority}, {"coalesce", ""}, {"route", "route-A"},
                                     {"failures", 0}, {"next_at", "0"}};
            QVERIFY(OutboxFixture::writeRaw(path(event), QJsonDocument(stored).toJson(QJsonDocument::Compact)));
            if (priority == 0)
                lowest = path(event);
            if (priority == 1)
                low = path(event);
        }
        QCOMPARE(OutboxFixture::recordNames(folder).size(), 2048);
        // Later than the newest creation time above, kStart + 2047, so the incoming record is the
        // youngest of all.
        now = kStart + 5000;
        QVERIFY(!enqueue(*queue, 1).isEmpty());
        QCOMPARE(OutboxFixture::recordNames(folder).size(), 2048);
        QVERIFY(!QFile::exists(lowest));
        QVERIFY(QFile::exists(low));
        // A single eviction makes room for a single record; the queue does not clear out more than
        // it needs.
        QCOMPARE(queue->droppedCount(), 1);
    }

    void sendsMostImportantThenOldestAndDeletesOnAck()
    {
        auto queue = makeQueue();
        const QJsonObject p0 = enqueue(*queue, 0);
        const QJsonObject p3old = enqueue(*queue, 3);
        const QJsonObject p1 = enqueue(*queue, 1);
        const QJsonObject p3new = enqueue(*queue, 3);
        queue->pump(); // not configured: nothing happens
        QVERIFY(fake.sent.isEmpty());

        configure(*queue);
        QList<QJsonObject> order;
        for (int i = 0; i < 4; ++i) {
            queue->pump();
            QCOMPARE(fake.sent.size(), i + 1);
            // The fake sees just bytes, so the record that was sent is found by looking for each
            // candidate's id in them.
            for (const QJsonObject &candidate : {p0, p3old, p1, p3new}) {
                if (!sentId(fake.sent.last(), candidate).isEmpty())
                    order.append(candidate);
            }
            const QJsonObject sentEvent = order.last();
            // Kept, with its lease held, until the acknowledgement.
            QVERIFY(QFile::exists(path(sentEvent)));
            QVERIFY(QFile::exists(path(sentEvent) + ".lease"));
            queue->pump(); // one record in flight at a time
            QCOMPARE(fake.sent.size(), i + 1);
            // The acknowledgement deletes the record and its lease, which frees the queue to start
            // the next one on the following pump().
            fake.complete(true, 200);
            QVERIFY(!QFile::exists(path(sentEvent)));
            QVERIFY(!QFile::exists(path(sentEvent) + ".lease"));
        }
        // Enqueued with priorities 0, 3, 1 and 3, and sent as 3, 3, 1 and 0, with the older of the
        // two equal ones first.
        QCOMPARE(order, (QList<QJsonObject>{p3old, p3new, p1, p0}));
        QVERIFY(OutboxFixture::recordNames(folder).isEmpty());
    }

    // No reply, redirects, 5xx and a 200 with a refused body share the growing delays, and so do
    // 408 and 429. The other client errors listed wait an hour each time, since repeating the same
    // request soon is unlikely to help.
    void retrySchedule_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<qint64>>("delays");
        const QList<qint64> table{10000, 30000, 60000, 300000, 300000, 300000};
        const QList<qint64> hour(6, 3600000);
        QTest::newRow("no reply") << 0 << table;
        QTest::newRow("302") << 302 << table;
        QTest::newRow("408") << 408 << table;
        QTest::newRow("429") << 429 << table;
        QTest::newRow("503") << 503 << table;
        QTest::newRow("200 refused body") << 200 << table;
        QTest::newRow("404") << 404 << hour;
        QTest::newRow("400") << 400 << hour;
    }

    void retrySchedule()
    {
        QFETCH(int, status);
        QFETCH(QList<qint64>, delays);
        auto queue = makeQueue();
        const QJsonObject event = enqueue(*queue, 2);
        configure(*queue);
        for (int attempt = 0; attempt < delays.size(); ++attempt) {
            queue->pump();
            QCOMPARE(fake.sent.size(), attempt + 1);
            fake.complete(false, status);
            const QJsonObject stored = record(event);
            QCOMPARE(stored.value("failures").toInt(), attempt + 1);
            QCOMPARE(stored.value("last_http_status").toInt(), status);
            const qint64 due = stored.value("next_at").toString().toLongLong();
            QCOMPARE(due - now, delays[attempt]);
            // Not due yet: nothing is sent.
            now = due - 1;
            queue->pump();
            QCOMPARE(fake.sent.size(), attempt + 1);
            now = due;
        }
        // Encoded once; every retry carries the first bytes.
        QCOMPARE(encodeCalls, 1);
        for (const QByteArray &bytes : fake.sent)
            QCOMPARE(bytes, fake.sent.first());
    }

    void retryDelayTable()
    {
        // The arguments are the number of failures and the HTTP status. Zero failures count as
        // one, and from the fourth on the delay stays at 300000.
        QCOMPARE(ThreatReportQueue::retryDelayMs(0, 0), 10000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(1, 500), 10000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(2, 500), 30000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(3, 500), 60000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(4, 500), 300000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(1000, 500), 300000);
        // Marks the boundary between client and server errors: 499 waits an hour while 500 follows
        // the table.
        QCOMPARE(ThreatReportQueue::retryDelayMs(1, 499), 3600000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(1, 408), 10000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(1, 429), 10000);
    }

    void failuresStopAtOneThousand()
    {
        auto queue = makeQueue();
        const QJsonObject event = enqueue(*queue, 2);
        QJsonObject stored = record(event);
        // Saved straight into the record so the limit is reached after one attempt instead of a
        // thousand.
        stored.insert("failures", 999);
        QVERIFY(queue->save(path(event), stored));
        configure(*queue);
        for (int i = 0; i < 2; ++i) {
            queue->pump();
            fake.complete(false, 503);
            // The first round goes from 999 to 1000 and the second stays there; the record is kept
            // and still retried.
            QCOMPARE(record(event).value("failures").toInt(), 1000);
            // The delay for this many failures, so the record is due again in the next round.
            now += 300000;
        }
    }

    void passWakesForTheEarliestDueRecord()
    {
        auto queue = makeQueue();
        const QJsonObject event = enqueue(*queue, 2);
        const QJsonObject foreign = enqueue(*queue, 2, QString(), "route-B");
        configure(*queue);
        QTimer *timer = timerOf(*queue);

        // The timer only ever moves forward: stop it to see what each pass asks for.
        QJsonObject stored = record(event);
        // Due in 45 s, but the wait is cut to 30 s, so the queue looks at the folder at least that
        // often.
        stored.insert("next_at", QString::number(now + 45000));
        QVERIFY(queue->save(path(event), stored));
        timer->stop();
        queue->pump();
        QCOMPARE(timer->interval(), 30000);
        QVERIFY(timer->isActive());

        // Due in 200 ms, but the wait is raised to 1 s, which keeps passes from following each
        // other too closely.
        stored.insert("next_at", QString::number(now + 200));
        QVERIFY(queue->save(path(event), stored));
        timer->stop();
        queue->pump();
        QCOMPARE(timer->interval(), 1000);

        // The record of another route is never sent and never woken for.
        QVERIFY(QFile::remove(path(event)));
        timer->stop();
        queue->pump();
        // With nothing to send on its own route the queue falls back to the 30 s wait, although
        // the route-B record has been due from the start.
        QCOMPARE(timer->interval(), 30000);
        QVERIFY(fake.sent.isEmpty());
        QVERIFY(QFile::exists(path(foreign)));
    }

    void bracedIdNamesTheRecordPlainly()
    {
        auto queue = makeQueue();
        QJsonObject event = OutboxFixture::event();
        const QString id = event.value("id").toString();
        // The same UUID in upper case and braces. The file name uses the plain lower-case form, so
        // both spellings lead to one record name.
        event.insert("id", "{" + id.toUpper() + "}");
        QVERIFY(queue->enqueue(event, 1, QString(), "route-A"));
        QCOMPARE(OutboxFixture::recordNames(folder), QStringList{"event-" + id + ".json"});
    }
};

// The timer and file code need no display, so a core application is enough to run the slots.
QTEST_GUILESS_MAIN(ThreatReportQueueTest)
#include "ThreatReportQueueTest.moc"
