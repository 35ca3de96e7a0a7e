#include "OutboxFixture.h"
#include "ThreatReportCodec.h"
#include "ThreatReportQueue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

constexpr qint64 kStart = 1700000000000;

// Stands in for the HTTP sender: keeps what was sent and the pending completion.
struct FakeSender
{
    QList<QByteArray> sent;
    ThreatReportQueue::Completion pending;

    ThreatReportQueue::Sender sender()
    {
        return [this](const QByteArray &bytes, ThreatReportQueue::Completion completion) {
            sent.append(bytes);
            pending = std::move(completion);
        };
    }
    void complete(bool ok, int status)
    {
        auto completion = std::move(pending);
        pending = nullptr;
        completion(ok, status);
    }
};

} // namespace

class ThreatReportQueueTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> temp;
    QString folder;
    qint64 now = kStart;
    int encodeCalls = 0;
    FakeSender fake;

    std::unique_ptr<ThreatReportQueue> makeQueue(const ThreatReportQueue::Limits &limits = {})
    {
        auto queue = std::make_unique<ThreatReportQueue>(folder, limits);
        queue->setClock([this] { return now; });
        return queue;
    }

    void configure(ThreatReportQueue &queue, const QString &route = "route-A")
    {
        queue.configure(
            route,
            [this](const QJsonObject &snapshot) {
                ++encodeCalls;
                return ThreatReportCodec::encode(snapshot, OutboxFixture::context(), 0);
            },
            fake.sender());
    }

    QJsonObject enqueue(ThreatReportQueue &queue, int priority, const QString &coalesce = QString(),
                        const QString &route = "route-A")
    {
        const QJsonObject event = OutboxFixture::event();
        if (!queue.enqueue(event, priority, coalesce, route))
            return {};
        ++now;
        return event;
    }

    QJsonObject record(const QJsonObject &event) { return OutboxFixture::readJson(path(event)); }
    QString path(const QJsonObject &event) { return OutboxFixture::recordPath(folder, event); }
    QJsonObject health() { return OutboxFixture::readJson(folder + "/health.json"); }

    static QTimer *timerOf(ThreatReportQueue &queue) { return queue.findChild<QTimer *>(); }

    static QString sentId(const QByteArray &wire, const QJsonObject &candidate)
    {
        return wire.contains(candidate.value("id").toString().toLatin1()) ? candidate.value("id").toString()
                                                                           : QString();
    }

private slots:
    void init()
    {
        temp = std::make_unique<QTemporaryDir>();
        folder = temp->path() + "/threat-report-outbox-v1/machine";
        now = kStart;
        encodeCalls = 0;
        fake = FakeSender();
    }

    void enqueueWritesOwnerOnlyCompactRecord()
    {
        auto queue = makeQueue();
        const QJsonObject event = OutboxFixture::event();
        QVERIFY(queue->enqueue(event, 3, "scan_result:A:B", "route-A"));

        QFile file(path(event));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        const QJsonObject stored = QJsonDocument::fromJson(raw).object();
        QCOMPARE(raw, QJsonDocument(stored).toJson(QJsonDocument::Compact));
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
        QVERIFY(queue->enqueue(event, 0, QString(), "route-B"));
        QCOMPARE(record(event), expected);
    }

    void existingFolderIsMadeOwnerOnly()
    {
        QVERIFY(QDir().mkpath(folder));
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
        QTest::ignoreMessage(QtWarningMsg, R"(Threat outbox record not retained: "invalid_event_id" total= 1)");
        QVERIFY(!queue->enqueue(bad, 1, QString(), "route-A"));
        QCOMPARE(health().value("dropped").toString(), "1");
        QCOMPARE(health().value("last_reason").toString(), "invalid_event_id");
        QCOMPARE(health().value("last_time").toString(), QString::number(kStart));

        // (262,144 - 2,048) / 3 = 86,698 bytes of record is the largest accepted.
        const auto sized = [&](int recordBytes) {
            QJsonObject event = OutboxFixture::event();
            event.insert("pad", QString());
            const auto size = [&] {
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
        const QJsonObject tooLarge = sized(86699);
        QVERIFY(!queue->enqueue(tooLarge, 1, QString(), "route-A"));
        QVERIFY(!QFile::exists(path(tooLarge)));
        QCOMPARE(health().value("last_reason").toString(), "oversized_event");
        QCOMPARE(queue->droppedCount(), 2);
    }

    void coalescingReplacesOlderReportSilently()
    {
        auto queue = makeQueue();
        const QJsonObject first = enqueue(*queue, 3, "scan_result:A:B");
        const QJsonObject otherRoute = enqueue(*queue, 3, "scan_result:A:B", "route-B");
        const QJsonObject second = enqueue(*queue, 3, "scan_result:A:B");
        QVERIFY(!QFile::exists(path(first)));
        QVERIFY(QFile::exists(path(otherRoute)));
        QVERIFY(QFile::exists(path(second)));
        QCOMPARE(queue->droppedCount(), 0);

        // A record in flight elsewhere (its lease held) stays: both are sent.
        QLockFile lease(path(second) + ".lease");
        QVERIFY(lease.tryLock(0));
        const QJsonObject third = enqueue(*queue, 3, "scan_result:A:B");
        QVERIFY(QFile::exists(path(second)));
        QVERIFY(QFile::exists(path(third)));
    }

    void capacityEvictsLeastImportantOldest()
    {
        ThreatReportQueue::Limits limits;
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
        const qint64 size = QFileInfo(path(sample)).size();
        QVERIFY(QFile::remove(path(sample)));

        ThreatReportQueue::Limits limits;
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
        for (int i = 1; i < 2048; ++i) {
            const QJsonObject event = OutboxFixture::event();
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
        now = kStart + 5000;
        QVERIFY(!enqueue(*queue, 1).isEmpty());
        QCOMPARE(OutboxFixture::recordNames(folder).size(), 2048);
        QVERIFY(!QFile::exists(lowest));
        QVERIFY(QFile::exists(low));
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
            fake.complete(true, 200);
            QVERIFY(!QFile::exists(path(sentEvent)));
            QVERIFY(!QFile::exists(path(sentEvent) + ".lease"));
        }
        QCOMPARE(order, (QList<QJsonObject>{p3old, p3new, p1, p0}));
        QVERIFY(OutboxFixture::recordNames(folder).isEmpty());
    }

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
        QCOMPARE(ThreatReportQueue::retryDelayMs(0, 0), 10000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(1, 500), 10000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(2, 500), 30000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(3, 500), 60000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(4, 500), 300000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(1000, 500), 300000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(1, 499), 3600000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(1, 408), 10000);
        QCOMPARE(ThreatReportQueue::retryDelayMs(1, 429), 10000);
    }

    void failuresStopAtOneThousand()
    {
        auto queue = makeQueue();
        const QJsonObject event = enqueue(*queue, 2);
        QJsonObject stored = record(event);
        stored.insert("failures", 999);
        QVERIFY(queue->save(path(event), stored));
        configure(*queue);
        for (int i = 0; i < 2; ++i) {
            queue->pump();
            fake.complete(false, 503);
            QCOMPARE(record(event).value("failures").toInt(), 1000);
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
        stored.insert("next_at", QString::number(now + 45000));
        QVERIFY(queue->save(path(event), stored));
        timer->stop();
        queue->pump();
        QCOMPARE(timer->interval(), 30000);
        QVERIFY(timer->isActive());

        stored.insert("next_at", QString::number(now + 200));
        QVERIFY(queue->save(path(event), stored));
        timer->stop();
        queue->pump();
        QCOMPARE(timer->interval(), 1000);

        // The record of another route is never sent and never woken for.
        QVERIFY(QFile::remove(path(event)));
        timer->stop();
        queue->pump();
        QCOMPARE(timer->interval(), 30000);
        QVERIFY(fake.sent.isEmpty());
        QVERIFY(QFile::exists(path(foreign)));
    }

    void corruptRecordsAreRemovedWithoutBlockingOthers()
    {
        auto queue = makeQueue();
        const QJsonObject good = enqueue(*queue, 0);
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
        QVERIFY(QFile::copy(path(good), outside));
        const QString linked = folder + "/event-" + OutboxFixture::event().value("id").toString() + ".json";
        QVERIFY(QFile::link(outside, linked));
        QCOMPARE(queue->records().size(), 1);

        // health.json behind a link reads as 0 and is never written through.
        const QString healthTarget = temp->path() + "/health-target.json";
        QVERIFY(OutboxFixture::writeRaw(healthTarget, R"({"dropped":"77"})"));
        QVERIFY(QFile::link(healthTarget, folder + "/health.json"));
        QCOMPARE(queue->droppedCount(), 0);
        QTest::ignoreMessage(QtCriticalMsg, "Threat outbox could not persist loss diagnostics");
        queue->noteLoss("corrupt_record");
        QCOMPARE(OutboxFixture::readJson(healthTarget).value("dropped").toString(), "77");

        configure(*queue);
        queue->pump();
        QCOMPARE(fake.sent.size(), 1);
        fake.complete(true, 200);
        queue->pump();
        QCOMPARE(fake.sent.size(), 1);
        QVERIFY(QFileInfo(linked).isSymLink());
        QCOMPARE(OutboxFixture::readJson(outside), OutboxFixture::readJson(linked));
    }

    void linkedFolderIsRefused()
    {
        const QString real = temp->path() + "/real";
        QVERIFY(QDir().mkpath(real));
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        QVERIFY(QFile::link(real, folder));
        auto queue = makeQueue();
        QVERIFY(!queue->enqueue(OutboxFixture::event(), 1, QString(), "route-A"));
        configure(*queue);
        timerOf(*queue)->stop();
        queue->pump();
        QCOMPARE(timerOf(*queue)->interval(), 1000);
        QVERIFY(QDir(real).isEmpty());
    }

    void damagedHealthResetsTheCounter()
    {
        auto queue = makeQueue();
        QVERIFY(!enqueue(*queue, 1).isEmpty());
        QVERIFY(OutboxFixture::writeRaw(folder + "/health.json", QByteArray(5000, ' ')));
        QCOMPARE(queue->droppedCount(), 0);
        queue->noteLoss("capacity_eviction");
        QCOMPARE(health().value("dropped").toString(), "1");
        QVERIFY(OutboxFixture::writeRaw(folder + "/health.json", R"(["dropped"])"));
        QCOMPARE(queue->droppedCount(), 0);
        QVERIFY(OutboxFixture::writeRaw(folder + "/health.json", R"({"dropped":12})"));
        QCOMPARE(queue->droppedCount(), 0);
        QCOMPARE(OutboxFixture::mode(folder + "/health.json"), 0600);
    }

    void unencodableRecordsWaitAnHour()
    {
        auto queue = makeQueue();
        const QJsonObject refused = enqueue(*queue, 3);
        const QJsonObject huge = enqueue(*queue, 2);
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
            QVERIFY(!stored.contains("wire"));
        }
    }

    void busyQueueLockDefersWork()
    {
        auto queue = makeQueue();
        const QJsonObject event = enqueue(*queue, 1);
        QLockFile other(folder + "/queue.lock");
        QVERIFY(other.tryLock(0));

        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!queue->enqueue(OutboxFixture::event(), 1, QString(), "route-A"));
        QVERIFY(elapsed.elapsed() >= 190);
        QCOMPARE(OutboxFixture::recordNames(folder).size(), 1);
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
        fake.complete(true, 200);
        QVERIFY(QFile::exists(path(event)));
        QVERIFY(!QFile::exists(path(event) + ".lease"));
        other.unlock();
        queue->pump();
        QCOMPARE(fake.sent.size(), 2);
        QCOMPARE(fake.sent[1], fake.sent[0]);
    }

    void failedWritesAreReported()
    {
        auto queue = makeQueue();
        // Something that is not a file already takes the record's name.
        const QJsonObject blocked = OutboxFixture::event();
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
        QVERIFY(QFile::rename(path(event), moved));
        QVERIFY(QFile::link(moved, path(event)));
        QTest::ignoreMessage(QtWarningMsg, "Threat outbox retry metadata could not be persisted");
        timerOf(*queue)->stop();
        fake.complete(false, 503);
        QCOMPARE(OutboxFixture::readJson(moved).value("failures").toInt(), 0);
        QCOMPARE(timerOf(*queue)->interval(), 10000);
    }

    void lockOfAGoneProcessIsBroken()
    {
        auto queue = makeQueue();
        QVERIFY(!enqueue(*queue, 1).isEmpty());
        // A lock left by a process that no longer exists (no host line: this machine).
        QVERIFY(OutboxFixture::writeRaw(folder + "/queue.lock", "2147483646\nOrvocloud\n\n"));
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!enqueue(*queue, 1).isEmpty());
        QVERIFY(elapsed.elapsed() < 190);
        QVERIFY(!QFile::exists(folder + "/queue.lock"));
    }

    void bracedIdNamesTheRecordPlainly()
    {
        auto queue = makeQueue();
        QJsonObject event = OutboxFixture::event();
        const QString id = event.value("id").toString();
        event.insert("id", "{" + id.toUpper() + "}");
        QVERIFY(queue->enqueue(event, 1, QString(), "route-A"));
        QCOMPARE(OutboxFixture::recordNames(folder), QStringList{"event-" + id + ".json"});
    }

    void destroyedQueueLeavesRecordForTheNextRun()
    {
        auto queue = makeQueue();
        const QJsonObject event = enqueue(*queue, 1);
        configure(*queue);
        queue->pump();
        QCOMPARE(fake.sent.size(), 1);
        const QJsonObject inFlight = record(event);
        ThreatReportQueue::Completion late = std::move(fake.pending);
        queue.reset();
        QVERIFY(!QFile::exists(path(event) + ".lease"));
        QCOMPARE(record(event), inFlight);
        late(true, 200); // the queue is gone: nothing happens
        QVERIFY(QFile::exists(path(event)));

        auto next = makeQueue();
        configure(*next);
        next->pump();
        QCOMPARE(fake.sent.size(), 2);
        QCOMPARE(fake.sent[1], fake.sent[0]);
        fake.complete(true, 200);
        QVERIFY(!QFile::exists(path(event)));
    }

    void unreadableRecordIsKept()
    {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        auto queue = makeQueue();
        const QJsonObject event = enqueue(*queue, 1);
        QVERIFY(QFile::setPermissions(path(event), QFileDevice::Permissions()));
        configure(*queue);
        QTest::ignoreMessage(QtWarningMsg, "Threat outbox record unreadable; retained for later retry");
        queue->pump();
        QVERIFY(fake.sent.isEmpty());
        QVERIFY(QFile::exists(path(event)));
    }
};

QTEST_GUILESS_MAIN(ThreatReportQueueTest)
#include "ThreatReportQueueTest.moc"
