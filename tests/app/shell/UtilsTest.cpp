/*
 * Exercises the helpers of Utils and the signature check behind updates, mostly on real files in
 * one temporary folder. touch() makes the files that the removal, log cleanup and signature tests
 * work on, and openssl() drives the command-line tool to make keys and signatures, so that tool
 * must be installed. The folder is shared by all tests of the class, so their files need distinct
 * names.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "UpdateSignature.h"
#include "Utils.h"

class UtilsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // Writes a one-byte file and, for a positive age, moves its modification time back. The flush
  // comes first because a buffered write reaching the disk later would set the time to now again.
  QString touch(const QString& name, int ageDays = 0) const {
    const QString path = dir_.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    file.flush();
    if (ageDays > 0) file.setFileTime(QDateTime::currentDateTime().addDays(-ageDays), QFileDevice::FileModificationTime);
    return path;
  }
  static bool openssl(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral("openssl"), args);
    // A tool that cannot be started also ends up as false here, since waitForFinished() then
    // fails.
    return process.waitForFinished(20000) && process.exitCode() == 0;
  }

private slots:
  // Test mode moves the writable places QStandardPaths reports away from the user's real ones.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void rtcUserId_data() {
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("expected");
    // The id joins the prefix, the first eight characters of the machine and the account with
    // underscores.
    QTest::newRow("short") << "0123456789abcdef" << "12345" << "abc" << "abc_01234567_12345";
    // The account has 40 characters, but abc_01234567_ already takes 13 of the 27 allowed. Only
    // its last 14 characters fit, so the tail is kept and the run of a's is dropped.
    QTest::newRow("long account") << "0123456789abcdef" << QString(26, 'a') + "0123456789abcd" << "abc"
                                  << "abc_01234567_0123456789abcd";
    QTest::newRow("no prefix") << "0123456789" << "77" << "" << "01234567_77";
    QTest::newRow("short machine") << "ab" << "1" << "" << "ab_1";
    // A prefix of 30 characters is cut to 27, which leaves no room for machine or account.
    QTest::newRow("prefix too long") << "0123456789" << "1" << QString(30, 'p') << QString(27, 'p');
  }
  void rtcUserId() {
    QFETCH(QString, machine);
    QFETCH(QString, account);
    QFETCH(QString, prefix);
    QFETCH(QString, expected);
    const QString id = Utils::rtcUserIdFor(machine, account, prefix);
    QCOMPARE(id, expected);
    QVERIFY(id.size() <= 27);
  }

  void smallServices() {
    Utils utils;
    const QString uuid = utils.uuid();
    // A UUID has 32 hexadecimal digits once its dashes and braces are left out.
    QCOMPARE(uuid.size(), 32);
    QVERIFY(!uuid.contains('-') && !uuid.contains('{') && !uuid.contains('}'));
    QVERIFY(uuid != utils.uuid());
    // Removing a file that is not there counts as success, so callers need not check for it first.
    QVERIFY(utils.removeFile(dir_.filePath(QStringLiteral("missing"))));
    const QString file = touch(QStringLiteral("victim"));
    QVERIFY(utils.removeFile(file));
    QVERIFY(!QFile::exists(file));
    // The folder "no" does not exist, and createDirectory() makes a single level only, not the
    // missing parents.
    QVERIFY(!utils.createDirectory(dir_.filePath(QStringLiteral("no/parent"))));
    QVERIFY(utils.createDirectory(dir_.filePath(QStringLiteral("child"))));
    QVERIFY(qAbs(utils.milliseconds() - QDateTime::currentMSecsSinceEpoch()) < 1000);
    // A workbook can be saved only to a local file, so a web address is refused.
    QVERIFY(!utils.saveDeviceIpWorkbook(QUrl(QStringLiteral("https://example.invalid/x.xlsx")), {}, {}));
  }

  void fileInside_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inside");
    QTest::newRow("plain") << "202601021504050060.png" << true;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("climbing") << "../x.png" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    // On Linux a backslash is an ordinary character in a file name, yet the name is refused there
    // too.
    QTest::newRow("backslash") << "..\\x.png" << false;
    QTest::newRow("empty") << "" << false;
  }
  void fileInside() {
    QFETCH(QString, name);
    QFETCH(bool, inside);
    Utils utils;
    // The folder is passed with a detour through "..", while the expected path is the cleaned one.
    // This shows that the folder is normalised before the name is judged against it.
    const QString dir = dir_.filePath(QStringLiteral("shots/../shots"));
    const QString path = utils.fileInside(dir, name);
    QCOMPARE(!path.isEmpty(), inside);
    if (inside) QCOMPARE(path, QDir::cleanPath(dir_.filePath(QStringLiteral("shots/")) + name));
  }

  void oldLogsAreCleanedUp() {
    const QString old = QDate::currentDate().addDays(-10).toString(Qt::ISODate);
    const QString recent = QDate::currentDate().toString(Qt::ISODate);
    const QString oldByTime = touch(QStringLiteral("plain.log"), 9);
    // This file has just been written, so only the date in its name, ten days back, can make it
    // too old for the limit of seven.
    const QString oldByName = touch(QStringLiteral("corvane[") + old + QStringLiteral("]-123456.log"));
    const QString recentNamed = touch(QStringLiteral("orvocloud_") + recent + QStringLiteral(".log"));
    const QString recentPlain = touch(QStringLiteral("fresh.log"));
    // Age alone is not enough: at 30 days this file stays because it does not end in .log.
    const QString notALog = touch(QStringLiteral("old.txt"), 30);
    Utils::removeOldLogs(dir_.path(), 7);
    QVERIFY(!QFile::exists(oldByTime));
    QVERIFY(!QFile::exists(oldByName));
    QVERIFY(QFile::exists(recentNamed));
    QVERIFY(QFile::exists(recentPlain));
    QVERIFY(QFile::exists(notALog));
    const QString again = touch(QStringLiteral("corvane[") + old + QStringLiteral("].log"));
    // A limit of zero days removes nothing, not even a log whose name is ten days old. The pause
    // gives a cleanup that runs after the call returns time to act before the file is looked for.
    Utils().cleanupOldLogs(dir_.path(), 0);
    QTest::qWait(50);
    QVERIFY(QFile::exists(again));
  }

  void startupTimingAppendsLines() {
    // Lines are appended, so a file left by an earlier run would spoil the count below.
    QFile::remove(Utils::startupTimingPath());
    Utils utils;
    utils.logStartupTiming(QStringLiteral("qml_loaded"), 1234, 7);
    utils.logStartupTiming(QStringLiteral("list"), 5);
    QFile file(Utils::startupTimingPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Two lines that each end in a newline split into three parts, the last one empty.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith("] stage=qml_loaded elapsed_ms=1234 items=7"));
    // A call without an item count is logged as items=-1.
    QVERIFY(lines.at(1).endsWith("] stage=list elapsed_ms=5 items=-1"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\]"))
                .match(QString::fromUtf8(lines.at(0)))
                .hasMatch());
  }

  void updateSignature() {
    const QString key = dir_.filePath(QStringLiteral("key.pem"));
    const QString pub = dir_.filePath(QStringLiteral("pub.pem"));
    const QString package = touch(QStringLiteral("update.deb"));
    const QString signature = package + QStringLiteral(".sig");
    QVERIFY(openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key}));
    QVERIFY(openssl({"pkey", "-in", key, "-pubout", "-out", pub}));
    QVERIFY(openssl({"dgst", "-sha256", "-sign", key, "-out", signature, package}));
    QFile pubFile(pub);
    QVERIFY(pubFile.open(QIODevice::ReadOnly));
    const QByteArray publicKey = pubFile.readAll();

    // The good case comes first: it proves that key, signature and package belong together, so
    // each refusal below comes from the one input that was changed.
    QVERIFY(UpdateSignature::verify(package, signature, publicKey));
    QVERIFY(!UpdateSignature::verify(package, signature, QByteArray()));
    QVERIFY(!UpdateSignature::verify(package, signature, "not a key"));
    QVERIFY(!UpdateSignature::verify(package, dir_.filePath(QStringLiteral("none.sig")), publicKey));
    // One appended byte changes the SHA-256 digest, so the old signature no longer fits. The file
    // is closed first so that the byte is on disk when verify() reads it.
    QFile tampered(package);
    QVERIFY(tampered.open(QIODevice::Append));
    tampered.write("y");
    tampered.close();
    QVERIFY(!UpdateSignature::verify(package, signature, publicKey));
  }

  // The program takes the signature from beside the package and trusts only the build's key.
  void updateSignatureNeedsTheBuildsKey() {
    const QString key = dir_.filePath(QStringLiteral("other.pem"));
    const QString package = touch(QStringLiteral("other.run"));
    QVERIFY(openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key}));
    // The signature is valid for its own key and lies where the program looks for it, so only the
    // foreign key is left as a reason to refuse.
    QVERIFY(openssl({"dgst", "-sha256", "-sign", key, "-out", package + QStringLiteral(".sig"), package}));
    QVERIFY2(!Utils().verifyUpdateSignature(package), "a package signed by a key other than the build's is accepted");
    QVERIFY(QFile::remove(package + QStringLiteral(".sig")));
    QVERIFY2(!Utils().verifyUpdateSignature(package), "a package without a signature is accepted");
  }
};

QTEST_MAIN(UtilsTest)
#include "UtilsTest.moc"
