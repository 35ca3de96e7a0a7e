/*
 * Checks how a threat report becomes bytes and how the server's reply is judged. Capture freezes
 * fields, globals and context into a JSON event, and encode later turns that event, together with
 * the current context and a drop count, into a protobuf Analysis with one Log. Both return an
 * empty result for input they refuse, which the refusal tests rely on. The tests read the bytes
 * back through the generated classes and once through protoc, while replies are built by hand,
 * byte by byte, to reach malformed cases.
 */
#include "OrvoAnalysisData.pb.h"
#include "OutboxFixture.h"
#include "ThreatReportCodec.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using com::lumo::event::entity::Analysis;
using com::lumo::event::entity::Log;

using StringMap = QMap<QString, QString>;

namespace {

// Bytes that do not parse give an Analysis without params, so params(0) may only be read where a
// valid message is expected.
Analysis parse(const QByteArray &bytes)
{
    Analysis analysis;
    const bool parsed = analysis.ParseFromArray(bytes.constData(), int(bytes.size()));
    return parsed ? analysis : Analysis();
}

// A missing key gives a null string, which compares equal to an empty one.
QString param(const Log &log, const char *key)
{
    const auto it = log.params().find(key);
    return it == log.params().end() ? QString() : QString::fromStdString(it->second);
}

QJsonObject details(const Log &log)
{
    // The details travel as JSON text in str5; anything but an object reads as an empty one here.
    return QJsonDocument::fromJson(param(log, "str5").toUtf8()).object();
}

// Takes ints because values from 0x80 up may not fit a char in a braced list; each keeps its low
// eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}

QByteArray message(const QByteArray &text)
{
    // 0x12 is the tag of field 2 with a length-delimited value (2 * 8 + 2). The length takes one
    // byte, so the text may have at most 127 bytes.
    return bytes({0x12, int(text.size())}) + text;
}

} // namespace

class ThreatReportCodecTest : public QObject
{
    Q_OBJECT

private slots:
    void schemaLeavesZeroFieldsOffTheWire()
    {
        Log log;
        log.set_eventid("e");
        std::string wire;
        QVERIFY(log.SerializeToString(&wire));
        // Only the field that was set is written: its tag, the length 1 and the letter. Reading
        // back gives 0 and empty text for the others.
        QCOMPARE(QByteArray::fromStdString(wire), bytes({0x12, 0x01, 'e'}));
        Log back;
        QVERIFY(back.ParseFromString(wire));
        QCOMPARE(back.versioncode(), 0);
        QVERIFY(back.channel().empty());

        Analysis analysis;
        Log *entry = analysis.add_params();
        (*entry->mutable_params())["userId"] = "42";
        entry->set_timestamp(1700000000000);
        analysis.set_appid("orvocloud");
        analysis.set_dataversion(3);
        analysis.set_type(5);
        Analysis again;
        QVERIFY(again.ParseFromString(analysis.SerializeAsString()));
        // Comparing bytes works here because the map has a single entry; protobuf does not promise
        // an order for several.
        QCOMPARE(again.SerializeAsString(), analysis.SerializeAsString());
        QCOMPARE(again.params(0).params().at("userId"), std::string("42"));
    }

    void captureRefusesBrokenContract_data()
    {
        QTest::addColumn<QString>("eventName");
        QTest::addColumn<QVariantMap>("fields");
        // The key set must match exactly, so one row adds a key and the next removes one. The
        // third keeps the keys but gives errCode as a number where text is required.
        QVariantMap ninth = OutboxFixture::fields();
        ninth.insert("str6", "x");
        QVariantMap missing = OutboxFixture::fields();
        missing.remove("str4");
        QVariantMap numeric = OutboxFixture::fields();
        numeric.insert("errCode", 0);
        QTest::newRow("ninth key") << "threat_guard" << ninth;
        QTest::newRow("missing str4") << "threat_guard" << missing;
        QTest::newRow("numeric errCode") << "threat_guard" << numeric;
        // Valid JSON is not enough: str5 must hold an object.
        QTest::newRow("str5 array") << "threat_guard" << OutboxFixture::fields("scan_result", "[1,2]");
        QTest::newRow("str5 not json") << "threat_guard" << OutboxFixture::fields("scan_result", "{oops");
        QTest::newRow("other event") << "threat_scan" << OutboxFixture::fields();
        QTest::newRow("event case") << "Threat_Guard" << OutboxFixture::fields();
    }

    void captureRefusesBrokenContract()
    {
        QFETCH(QString, eventName);
        QFETCH(QVariantMap, fields);
        const auto context = OutboxFixture::context();
        QVERIFY(ThreatReportCodec::capture(eventName, fields, {}, "m", context).isEmpty());

        // The same break in a stored event is refused by encode too.
        QJsonObject event = OutboxFixture::event();
        // Starts from a valid event and swaps in just the row's name and fields, so the refusal
        // can only come from them.
        event.insert("event", eventName);
        event.insert("fields", QJsonObject::fromVariantMap(fields));
        QVERIFY(ThreatReportCodec::encode(event, context, 0).isEmpty());
    }

    void captureFreezesTheObservation()
    {
        const auto context = OutboxFixture::context();
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QJsonObject event = OutboxFixture::event("scan_result", context);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(event.value("id").toString())
                    .hasMatch());
        // The time is kept as text and must lie between the two clock readings taken around the
        // capture.
        const qint64 time = event.value("time").toString().toLongLong();
        QVERIFY(time >= before && time <= after);
        QCOMPARE(event.value("event").toString(), "threat_guard");
        QCOMPARE(event.value("fields").toObject().value("str3").toString(), "A");
        QCOMPARE(event.value("device").toString(), "machine-1");
        QCOMPARE(event.value("run").toString(), "run-1");
        const QJsonObject metadata{{"app", "orvocloud"}, {"channel", "mac"}, {"version", "2.4.1"}, {"code", "241"}};
        QCOMPARE(event.value("metadata").toObject(), metadata);
        QVERIFY(OutboxFixture::event("x").value("id") != event.value("id"));

        // An empty app id stands for a context that is not set up yet. The metadata is then an
        // empty object and not absent, and encode may complete it later.
        const QJsonObject early = OutboxFixture::event("scan_result", OutboxFixture::context(""));
        QVERIFY(early.value("metadata").isObject());
        QVERIFY(early.value("metadata").toObject().isEmpty());
    }

    void captureFillsClient_data()
    {
        QTest::addColumn<StringMap>("globals");
        QTest::addColumn<QString>("client");
        QTest::newRow("missing") << QMap<QString, QString>{{"lang", "en"}} << "mac";
        // Empty text and "0" count as no client and are replaced like a missing key; any other
        // value, as in the linux row, stays.
        QTest::newRow("empty") << QMap<QString, QString>{{"client", ""}} << "mac";
        QTest::newRow("zero") << QMap<QString, QString>{{"client", "0"}} << "mac";
        QTest::newRow("linux") << QMap<QString, QString>{{"client", "linux"}} << "linux";
    }

    void captureFillsClient()
    {
        // The alias is needed because the comma in QMap<QString, QString> would split the macro's
        // arguments.
        QFETCH(StringMap, globals);
        QFETCH(QString, client);
        const QJsonObject event = ThreatReportCodec::capture("threat_guard", OutboxFixture::fields(), globals, "m",
                                                             OutboxFixture::context());
        QCOMPARE(event.value("globals").toObject().value("client").toString(), client);
    }

    void encodeBuildsOneLog()
    {
        const auto context = OutboxFixture::context();
        QJsonObject event = OutboxFixture::event("scan_result", context);
        QJsonObject globals = event.value("globals").toObject();
        // Also present in the fields, to show which of the two wins.
        globals.insert("label", "from-globals");
        globals.insert("count", 7);
        event.insert("globals", globals);

        const QByteArray wire = ThreatReportCodec::encode(event, context, 5);
        QVERIFY(!wire.isEmpty());
        // The same event, context and drop count must give the same bytes each time.
        QCOMPARE(ThreatReportCodec::encode(event, context, 5), wire);
        const Analysis analysis = parse(wire);
        QCOMPARE(analysis.params_size(), 1);
        QCOMPARE(analysis.appid(), std::string("orvocloud"));
        QCOMPARE(analysis.dataversion(), 3);
        QCOMPARE(analysis.type(), 5);
        QCOMPARE(analysis.publicproperties_size(), 0);
        const Log &log = analysis.params(0);
        QCOMPARE(log.eventid(), std::string("threat_guard"));
        QCOMPARE(QString::fromStdString(log.eventuid()), event.value("id").toString());
        QCOMPARE(log.timestamp(), event.value("time").toString().toLongLong());
        QCOMPARE(log.devicekey(), std::string("machine-1"));
        // The metadata holds the code as the text "241"; the wire carries it as a number.
        QCOMPARE(log.versioncode(), 241);
        QCOMPARE(log.versionname(), std::string("2.4.1"));
        QCOMPARE(log.channel(), std::string("mac"));
        QCOMPARE(param(log, "userId"), "42");
        QCOMPARE(param(log, "client"), "mac");
        QCOMPARE(param(log, "label"), "scan_result"); // the field wins over the global
        QCOMPARE(log.params().count("count"), 0u); // a number global is dropped
        QCOMPARE(details(log).value("step").toString(), "scan");
        QCOMPARE(details(log).value("report_context_complete").toBool(), true);
        // The drop count passed to encode, 5, is added to the details as text.
        QCOMPARE(details(log).value("outbox_dropped_total").toString(), "5");
        // The stored event itself is not changed by encoding.
        QCOMPARE(event.value("fields").toObject().value("str5").toString(), R"({"step":"scan"})");
    }

    void encodeCompletesContextOfThisRunOnly()
    {
        const auto uninitialised = OutboxFixture::context("", "run-1");
        const QJsonObject early = OutboxFixture::event("scan_result", uninitialised);

        // The Log is copied out, since the parsed Analysis is a temporary that ends with this
        // statement.
        const Log same = parse(ThreatReportCodec::encode(early, OutboxFixture::context("orvocloud", "run-1"), 0)).params(0);
        QCOMPARE(same.versionname(), std::string("2.4.1"));
        QCOMPARE(same.versioncode(), 241);
        QCOMPARE(details(same).value("report_context_complete").toBool(), true);

        // Another run may have had another version, so its context must not fill the gaps. The
        // report is still sent, with the current app id, no version or channel, and marked
        // incomplete.
        const QByteArray laterWire = ThreatReportCodec::encode(early, OutboxFixture::context("orvocloud", "run-2"), 0);
        QVERIFY(!laterWire.isEmpty());
        const Analysis later = parse(laterWire);
        QCOMPARE(later.appid(), std::string("orvocloud"));
        QVERIFY(later.params(0).versionname().empty());
        QVERIFY(later.params(0).channel().empty());
        QCOMPARE(later.params(0).versioncode(), 0);
        QCOMPARE(details(later.params(0)).value("report_context_complete").toBool(), false);
    }

    void encodeRefusesForeignOrBrokenEvents_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("time zero") << "time" << QJsonValue("0");
        QTest::newRow("time text") << "time" << QJsonValue("abc");
        // The same moment as a JSON number is refused; only text is accepted.
        QTest::newRow("time number") << "time" << QJsonValue(1700000000000.0);
        QTest::newRow("id not uuid") << "id" << QJsonValue("not-a-uuid");
        // Begins with a well-formed id, so a check of the start alone would let it through.
        QTest::newRow("id with trailing text") << "id" << QJsonValue("12345678-1234-1234-1234-123456789abcX");
        // Well-formed, yet refused because it identifies nothing.
        QTest::newRow("id null uuid") << "id" << QJsonValue("00000000-0000-0000-0000-000000000000");
        // The event's own app differs from the one in the context, so it must not be sent under
        // that name.
        QTest::newRow("other app") << "metadata"
                                   << QJsonValue(QJsonObject{{"app", "quillphone"}, {"code", "1"}});
        QTest::newRow("fields not object") << "fields" << QJsonValue("x");
    }

    void encodeRefusesForeignOrBrokenEvents()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject event = OutboxFixture::event();
        event.insert(key, value);
        QVERIFY(ThreatReportCodec::encode(event, OutboxFixture::context(), 0).isEmpty());
    }

    void encodeAcceptsBracedId()
    {
        QJsonObject event = OutboxFixture::event();
        // Braces around the id are another usual way to write a UUID and must not cause a refusal.
        event.insert("id", "{" + event.value("id").toString() + "}");
        QVERIFY(!ThreatReportCodec::encode(event, OutboxFixture::context(), 0).isEmpty());
    }

    void protocDecodesTheWire()
    {
        const QByteArray wire = ThreatReportCodec::encode(OutboxFixture::event(), OutboxFixture::context(), 3);
        QProcess protoc;
        // A decoder that shares no code with the codec reads the bytes by the schema file, so
        // field names and numbers are checked against the schema itself.
        protoc.start(ORVO_PROTOC, {"--decode=com.lumo.event.entity.Analysis", "-I", ORVO_PROTO_DIR,
                                   "OrvoAnalysisData.proto"});
        QVERIFY(protoc.waitForStarted());
        protoc.write(wire);
        // protoc reads until its input ends; without this it would keep waiting and the next check
        // would time out.
        protoc.closeWriteChannel();
        QVERIFY(protoc.waitForFinished());
        QCOMPARE(protoc.exitCode(), 0);
        const QString text = QString::fromUtf8(protoc.readAllStandardOutput());
        QVERIFY2(text.contains("eventId: \"threat_guard\""), qPrintable(text));
        QVERIFY(text.contains("appId: \"orvocloud\""));
        QVERIFY(text.contains("dataVersion: 3"));
        QVERIFY(text.contains("type: 5"));
        QVERIFY(text.contains("versionCode: 241"));
    }

    void acknowledgementVariants_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        const QByteArray ok = message("success");
        // 0x08 is the tag of field 1 as a varint (1 * 8 + 0), followed by the value 0.
        const QByteArray code0 = bytes({0x08, 0x00});
        QTest::newRow("code then message") << code0 + ok << true;
        QTest::newRow("message then code") << ok + code0 << true;
        QTest::newRow("message only") << ok << true;
        QTest::newRow("code 1") << bytes({0x08, 0x01}) + ok << false;
        QTest::newRow("Success") << code0 + message("Success") << false;
        // A known field may come only once, even when both copies hold an acceptable value.
        QTest::newRow("message twice") << ok + ok << false;
        QTest::newRow("code twice") << code0 + code0 + ok << false;
        QTest::newRow("extra varint field") << code0 + bytes({0x18, 0x05}) + ok << true;
        // Field 1 with a length-delimited value is not taken as the code but skipped like an
        // unknown field.
        QTest::newRow("field 1 as bytes") << bytes({0x0a, 0x01, 'x'}) + ok << true;
        // 0x1b opens a group for field 3 and 0x1c closes it. The next row has the closing tag
        // alone, which is malformed.
        QTest::newRow("empty group") << bytes({0x1b, 0x1c}) + ok << true;
        QTest::newRow("end group") << bytes({0x1c}) + ok << false;
        QTest::newRow("zero tag") << ok + bytes({0x00}) << false;
        // The length says 7 bytes but only 4 follow.
        QTest::newRow("cut inside value") << bytes({0x12, 0x07}) + "succ" << false;
        // The high bit of 0x80 announces another byte, and none comes.
        QTest::newRow("cut inside varint") << ok + bytes({0x08, 0x80}) << false;
        // The bare word lacks tag and length: read as protobuf, its first letter, 0x73, opens a
        // group that is never closed.
        QTest::newRow("plain text") << QByteArray("success") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // Padding by an unknown field 3 of 4,096 and 4,097 bytes in all.
        const auto padded = [&](int total) {
            // The three bytes are the tag and a two-byte length. For 4096 in all, with 9 bytes in
            // ok, the fill is 4084, whose length is written as 0xf4 0x1f: the low seven bits, 116,
            // with the high bit set, then 4084 >> 7 = 31.
            const int fill = total - int(ok.size()) - 3;
            return ok + bytes({0x1a, 0x80 | (fill & 0x7f), fill >> 7}) + QByteArray(fill, 'x');
        };
        QTest::newRow("4096 bytes") << padded(4096) << true;
        // Both replies are well-formed and differ by one filler byte, so the size limit alone
        // decides: 4096 is still accepted.
        QTest::newRow("4097 bytes") << padded(4097) << false;
    }

    void acknowledgementVariants()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QCOMPARE(ThreatReportCodec::acceptedReply(body), accepted);
    }
};

QTEST_GUILESS_MAIN(ThreatReportCodecTest)
#include "ThreatReportCodecTest.moc"
