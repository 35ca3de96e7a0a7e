/*
 * Saves workbooks with DeviceIpWorkbook into temporary folders and has a Python script read them
 * back as JSON, so the writer is judged by an independent parser. The tests cover row order and
 * duplicates, texts that are awkward in XML or in a spreadsheet, and refused saves that must leave
 * an existing file as it was.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "DeviceIpWorkbook.h"

// The workbook is checked by reading it back with Python's zipfile and XML parser.
class DeviceIpWorkbookTest : public QObject {
  Q_OBJECT

  static QStringList headers() {
    return {"Device ID", "Device Name", "Group", "Remarks", "Proxy", "IP Address", "Region", "Account", "Password"};
  }
  static QVariantMap row(const QString& code, const QString& name = {}) {
    // The ipAddress value lands in the seventh column, headed Region, as the check on cells[6]
    // shows.
    return {{"padCode", code}, {"padName", name}, {"groupName", "G"}, {"markRemark", ""}, {"proxyIp", "10.0.0.1:1080"},
            {"publicIp", "203.0.113.9"}, {"ipAddress", "Frankfurt"}, {"account", "acc"}, {"password", "pw"}};
  }
  static QJsonObject read(const QString& path) {
    QProcess python;
    python.start("/usr/bin/python3", {ORVO_READ_WORKBOOK, path});
    // A reader that fails to start, hangs for a minute or exits with an error gives an empty
    // object, so the comparisons in the tests fail.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
      qWarning() << python.readAllStandardError();
      return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  }

 private slots:
  void twoHundredDevicesOpenInAReader() {
    QTemporaryDir dir;
    QVariantList rows;
    for (int i = 0; i < 200; ++i) {
      // Pads the number to five digits: 7 becomes AC00007.
      QVariantMap r = row(QString("AC%1").arg(i, 5, 10, QChar('0')), QString("Phone %1").arg(i));
      r["ipAddress"] = QString("10.1.%1.%2").arg(i / 250).arg(i % 250);
      rows << r;
    }
    // Repeats the code of device 7 and must add no row: the sheet has 201, one heading and 200
    // devices.
    rows << row("AC00007", "duplicate");
    const QString path = dir.filePath("ips.xlsx");
    QVERIFY(DeviceIpWorkbook::save(path, rows, headers()));
    const QJsonObject book = read(path);
    QVERIFY(!book.isEmpty());
    QCOMPARE(book["stored"].toBool(), true);
    QCOMPARE(book["names"].toArray().toVariantList(),
             QVariantList({"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                           "xl/styles.xml", "xl/worksheets/sheet1.xml"}));
    const QJsonArray sheet = book["rows"].toArray();
    QCOMPARE(sheet.size(), 201);
    QCOMPARE(sheet[0].toArray()[0].toObject()["text"].toString(), QString("Device ID"));
    QCOMPARE(sheet[0].toArray()[0].toObject()["s"].toString(), QString("1"));
    for (int i = 0; i < 200; ++i) {
      const QJsonArray cells = sheet[i + 1].toArray();
      QCOMPARE(cells.size(), 9);
      // Sheet rows count from 1 and the heading takes the first, so device 0 stands in A2.
      QCOMPARE(cells[0].toObject()["r"].toString(), QString("A%1").arg(i + 2));
      QCOMPARE(cells[0].toObject()["text"].toString(), QString("AC%1").arg(i, 5, 10, QChar('0')));
      QCOMPARE(cells[6].toObject()["text"].toString(), QString("10.1.%1.%2").arg(i / 250).arg(i % 250));
      QCOMPARE(cells[0].toObject()["t"].toString(), QString("inlineStr"));
    }
  }

  void cellTextsReadBackUnchanged_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("style");
    QTest::newRow("plain") << "Shop 1" << "Shop 1" << "";
    // In this format _x0041_ is the escape for the letter A, so the writer has to protect the text
    // for it to come back as typed.
    QTest::newRow("escape look-alike") << "a_x0041_b" << "a_x0041_b" << "";
    // An XML parser turns a raw CR LF into a single LF, so the carriage return survives only if it
    // is written escaped.
    QTest::newRow("carriage return") << "a\r\nb" << "a\r\nb" << "";
    // XML 1.0 does not allow the characters 0x01 and 0x1f, so they are dropped, while the tab
    // stays. The literal is split because "b" would otherwise be read as another hex digit of
    // \x1f.
    QTest::newRow("control characters") << QString("a\x01\x1f" "b\tc") << "ab\tc" << "";
    QTest::newRow("xml") << "<b>&\"" << "<b>&\"" << "";
    // A spreadsheet may take text with these first characters for a formula. The text stays
    // unchanged, and only the cell style differs.
    for (const char* lead : {"=", "+", "-", "@"})
      QTest::newRow(lead) << QString(lead) + "HYPERLINK(\"http://x\")" << QString(lead) + "HYPERLINK(\"http://x\")" << "2";
  }
  void cellTextsReadBackUnchanged() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QString, style);
    QTemporaryDir dir;
    const QString path = dir.filePath("t.xlsx");
    QVERIFY(DeviceIpWorkbook::save(path, {row("AC1", name)}, headers()));
    const QJsonObject book = read(path);
    // Row 1 is the first device below the heading, and cell 1 is its name.
    const QJsonObject cell = book["rows"].toArray()[1].toArray()[1].toObject();
    QCOMPARE(cell["text"].toString(), shown);
    QCOMPARE(cell["s"].toString(), style);
    QCOMPARE(cell["t"].toString(), QString("inlineStr"));
    QCOMPARE(book["quotePrefix"].toString(), QString("1"));
  }

  void refusedWritesLeaveTheTargetAlone() {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.xlsx");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Refused in turn: no rows, eight headings instead of nine, a row without a device code, an
    // empty path and a folder that does not exist.
    QVERIFY(!DeviceIpWorkbook::save(path, {}, headers()));
    QVERIFY(!DeviceIpWorkbook::save(path, {row("AC1")}, headers().mid(1)));
    QVERIFY(!DeviceIpWorkbook::save(path, {row("")}, headers()));
    QVERIFY(!DeviceIpWorkbook::save(QString(), {row("AC1")}, headers()));
    QVERIFY(!DeviceIpWorkbook::save(dir.filePath("missing/dir/x.xlsx"), {row("AC1")}, headers()));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    // only the target is left in the folder
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.xlsx"}));
  }
};

QTEST_GUILESS_MAIN(DeviceIpWorkbookTest)
#include "DeviceIpWorkbookTest.moc"
