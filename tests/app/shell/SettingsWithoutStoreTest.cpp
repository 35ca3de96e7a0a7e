/*
 * Saves and reads tokens through SettingsHelper with no store to take them, and compares its
 * answers with the raw ini text. A token saved in the run must not show up in the file, while one
 * that was already there stays until an empty token is saved.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "SettingsHelper.h"

// With no credential store reachable (the test runs without a session bus), tokens
// are kept for the run only and never written to the ini file.
class SettingsWithoutStoreTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  QString iniPath() const { return dir_.filePath(QStringLiteral("Orvocloud.ini")); }
  QByteArray iniText() const {
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

private slots:
  void tokenStaysInMemory() {
    QElapsedTimer timer;
    timer.start();
    {
      // The scope destroys the helper first, so a write made on closing would be seen in the file
      // too.
      SettingsHelper settings;
      settings.initWithPath(iniPath(), QStringLiteral("orvo-no-store"));
      settings.save(QStringLiteral("token"), QStringLiteral("memory-only-token"));
      QCOMPARE(settings.get(QStringLiteral("token")).toString(), QStringLiteral("memory-only-token"));
    }
    QVERIFY(!iniText().contains("memory-only-token"));
    // A missing store must not stall the save and the read.
    QVERIFY(timer.elapsed() < 10000);
  }

  void legacyTokenStaysReadableAndSignOutRemovesIt() {
    {
      QSettings raw(iniPath(), QSettings::IniFormat);
      raw.setValue(QStringLiteral("token"), QStringLiteral("legacy-plain-token"));
    }
    SettingsHelper settings;
    settings.initWithPath(iniPath(), QStringLiteral("orvo-no-store"));
    QCOMPARE(settings.get(QStringLiteral("token")).toString(), QStringLiteral("legacy-plain-token"));
    // With no store to move it to, dropping the plain token would lose the sign-in.
    QVERIFY(iniText().contains("legacy-plain-token"));
    settings.save(QStringLiteral("token"), QString());
    QSettings(iniPath(), QSettings::IniFormat).sync();
    settings.initWithPath(iniPath(), QStringLiteral("orvo-no-store"));
    QVERIFY(!iniText().contains("legacy-plain-token"));
  }
};

QTEST_GUILESS_MAIN(SettingsWithoutStoreTest)
#include "SettingsWithoutStoreTest.moc"
