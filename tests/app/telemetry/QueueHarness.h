/*
 * Lets a test drive a ThreatReportQueue step by step, without network or real time. The queue
 * reads its clock from a member and hands its bytes to a fake sender, which holds the completion
 * until the test answers. A test calls reset() first, then makes and configures a queue, enqueues
 * events and completes the sends one at a time.
 */
#pragma once

#include "OutboxFixture.h"
#include "ThreatReportCodec.h"
#include "ThreatReportQueue.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

constexpr qint64 kStart = 1700000000000;

// Stands in for the HTTP sender: keeps what was sent and the pending completion.
struct FakeSender
{
    QList<QByteArray> sent;
    ThreatReportQueue::Completion pending;

    ThreatReportQueue::Sender sender()
    {
        // The lambda points at this object, so it must stay in place while a queue can still send.
        return [this](const QByteArray &bytes, ThreatReportQueue::Completion completion) {
            sent.append(bytes);
            pending = std::move(completion);
        };
    }
    void complete(bool ok, int status)
    {
        // The completion is moved out and cleared before it runs, because it may start the next
        // send at once. Clearing afterwards would wipe the new completion.
        auto completion = std::move(pending);
        pending = nullptr;
        completion(ok, status);
    }
};

// A queue on a fresh folder and virtual time, with a fake sender; the base of
// the queue test classes.
class QueueHarness : public QObject
{
protected:
    void reset()
    {
        temp = std::make_unique<QTemporaryDir>();
        folder = temp->path() + "/threat-report-outbox-v1/machine";
        now = kStart;
        encodeCalls = 0;
        fake = FakeSender();
    }

    std::unique_ptr<QTemporaryDir> temp;
    QString folder;
    qint64 now = kStart;
    int encodeCalls = 0;
    FakeSender fake;

    std::unique_ptr<ThreatReportQueue> makeQueue(const ThreatReportQueue::Limits &limits = {})
    {
        auto queue = std::make_unique<ThreatReportQueue>(folder, limits);
        // The queue reads the member at each call, so changing now moves time for a queue that
        // already exists.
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
        // Each accepted event moves time on by 1 ms, so later ones are queued at a later time. A
        // refused event leaves the clock alone and gives an empty object.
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
};
