/*
 * Builds sample events with fixed contents and reads, writes and inspects the record files stored
 * for them.
 */
#include "OutboxFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <sys/stat.h>

QVariantMap OutboxFixture::fields(const QString &label, const QString &details)
{
    return {{"errCode", "0"}, {"errMsg", ""},  {"label", label}, {"str1", "one"},
            {"str2", "B"},    {"str3", "A"},   {"str4", "four"}, {"str5", details}};
}

ThreatReportCodec::Context OutboxFixture::context(const QString &appId, const QString &runId)
{
    ThreatReportCodec::Context context;
    context.appId = appId;
    context.channel = "mac";
    context.versionName = "2.4.1";
    context.runId = runId;
    context.versionCode = 241;
    return context;
}

QJsonObject OutboxFixture::event(const QString &label, const ThreatReportCodec::Context &context)
{
    return ThreatReportCodec::capture("threat_guard", fields(label), {{"userId", "42"}}, "machine-1", context);
}

QString OutboxFixture::recordPath(const QString &folder, const QJsonObject &event)
{
    // Must keep matching the filter in recordNames().
    return folder + "/event-" + event.value("id").toString() + ".json";
}

QStringList OutboxFixture::recordNames(const QString &folder)
{
    // Sorted by name, without symbolic links; a missing folder gives an empty list.
    return QDir(folder).entryList({"event-*.json"}, QDir::Files | QDir::NoSymLinks, QDir::Name);
}

QJsonObject OutboxFixture::readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Invalid JSON or a top-level array also ends as an empty object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool OutboxFixture::writeRaw(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // A short write counts as failure; existing content is lost either way once the file opens.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

int OutboxFixture::mode(const QString &path)
{
    struct stat st;
    // lstat() looks at a link itself, not its target. The mask drops the file type: 0100600
    // becomes 0600. A failed call gives -1.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
