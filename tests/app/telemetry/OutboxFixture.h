/*
 * Declares the shared static helpers with which the outbox tests build report events and contexts,
 * and read or write record files in an outbox folder.
 */
#pragma once

#include "ThreatReportCodec.h"

#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

// Report fields, events and folder inspection shared by the outbox tests.
class OutboxFixture
{
public:
    static QVariantMap fields(const QString &label = "scan_result", const QString &details = R"({"step":"scan"})");
    static ThreatReportCodec::Context context(const QString &appId = "orvocloud", const QString &runId = "run-1");
    // The default context is built anew at each call and ends with the calling expression.
    static QJsonObject event(const QString &label = "scan_result",
                             const ThreatReportCodec::Context &context = OutboxFixture::context());

    static QString recordPath(const QString &folder, const QJsonObject &event);
    static QStringList recordNames(const QString &folder);
    static QJsonObject readJson(const QString &path);
    static bool writeRaw(const QString &path, const QByteArray &data);
    static int mode(const QString &path);
};
