// Package inspection over a stand-in tool: what it prints, how it is called and how it fails.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ApkParser.h"

// Runs ApkParser against small shell scripts and compares the ApkInfo it returns. A row writes a
// script, puts its path into ORVO_AAPT2 and only then calls parse, because the parser takes the
// tool from that variable. The output rows cover what is read out of the printed text, the failure
// rows the message for a tool that is missing, cannot start or exits with an error. Scripts and
// packages share one temporary directory, which goes away with the test object.
class ApkParserTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(dir.isValid()); }
  void outputIsRead_data();
  void outputIsRead();
  void toolFailures_data();
  void toolFailures();

 private:
  // The counter gives every script a new name, so a row does not overwrite the tool of an earlier
  // one. With executable false the file exists but cannot be started, which is a different case
  // from a path with nothing there.
  QString tool(const QByteArray& body, bool executable = true) {
    const QString path = dir.filePath(QString("aapt2-%1").arg(++tools));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    // Closing writes out the buffer and gives up the write handle; Linux refuses to execute a file
    // that is still open for writing.
    file.close();
    file.setPermissions(executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
    return path;
  }
  QString package(const QString& folder, const QString& name) {
    QDir().mkpath(dir.filePath(folder));
    QFile file(dir.filePath(folder + "/" + name));
    file.open(QIODevice::WriteOnly);
    file.write("pk");
    return file.fileName();
  }

  QTemporaryDir dir;
  int tools = 0;
};

void ApkParserTest::outputIsRead_data() {
  QTest::addColumn<QByteArray>("output");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<QString>("versionCode");
  QTest::addColumn<QString>("label");
  QTest::newRow("full") << QByteArray("package: name='a.b' versionCode='7' versionName='1.0'\n"
                                      "application-label:'Game'\n") << true << "7" << "Game";
  QTest::newRow("no label") << QByteArray("package: name='a.b' versionCode='7' versionName='1.0'\n") << true << "7"
                            << "";
  QTest::newRow("empty code") << QByteArray("package: name='a.b' versionCode='' versionName='1.0'\n") << true << ""
                              << "";
  // Both keys carry a capital V, so a search that ignored case would take 34 as the version code.
  // The row expects the output to be refused.
  QTest::newRow("capital V only") << QByteArray("package: name='a.b' platformBuildVersionCode='34' "
                                                "compileSdkVersionName='14'\n") << false << "" << "";
}

void ApkParserTest::outputIsRead() {
  QFETCH(QByteArray, output);
  QFETCH(bool, valid);
  QFETCH(QString, versionCode);
  QFETCH(QString, label);
  // The quoted EOF stops the shell from expanding anything in the output. Each output ends in a
  // newline, so the closing EOF stands on a line of its own.
  qputenv("ORVO_AAPT2", tool("cat <<'EOF'\n" + output + "EOF\n").toUtf8());
  const QString path = package("dir with spaces/ünï", "-app.apk");
  const ApkInfo info = ApkParser().parse(path);
  QCOMPARE(info.valid, valid);
  QCOMPARE(info.versionCode, versionCode);
  QCOMPARE(info.label, label);
  if (valid) QCOMPARE(info.packageName, QString("a.b"));
  else QCOMPARE(info.errorMessage, "Failed to parse aapt output. It might not be a valid APK. File: " + path);
}

void ApkParserTest::toolFailures_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("prefix");
  QTest::newRow("missing") << "missing" << "aapt tool not found at: ";
  QTest::newRow("cannot start") << "not executable" << "aapt process timed out for file: ";
  QTest::newRow("fails") << "exits 1" << "aapt process failed to execute for file: ";
}

void ApkParserTest::toolFailures() {
  QFETCH(QString, kind);
  QFETCH(QString, prefix);
  QString path = dir.filePath("no-such-tool");
  if (kind == "not executable") path = tool("echo never\n", false);
  if (kind == "exits 1") path = tool("echo 'not a package' >&2; exit 1\n");
  qputenv("ORVO_AAPT2", path.toUtf8());
  const QString apk = package("f", "x.apk");
  const ApkInfo info = ApkParser().parse(apk);
  QVERIFY(!info.valid);
  QVERIFY2(info.errorMessage.startsWith(prefix), qPrintable(info.errorMessage));
  // The tool's error text is appended as it came, with the newline that echo adds.
  if (kind == "exits 1") QVERIFY(info.errorMessage.endsWith(". Error: not a package\n"));
  if (kind == "not executable") QCOMPARE(info.errorMessage, prefix + apk);
}

QTEST_MAIN(ApkParserTest)
#include "ApkParserTest.moc"
