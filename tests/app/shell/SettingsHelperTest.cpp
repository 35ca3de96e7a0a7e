/*
 * Runs SettingsHelper against a real ini file and a real credential store and checks which of the
 * two a value ends up in. Before each test, init() removes the ini file and picks a new store
 * service name, so saved settings and tokens don't carry over. open() builds a helper on that
 * pair; a second open() in a test plays the next program start, which knows only what was
 * persisted. To see past the helper's cache, tests read the raw file with iniText() or ask a
 * separate CredentialStore on the same service.
 */
#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include "CrashReporterBridge.h"
#include "CredentialStore.h"
#include "SettingsHelper.h"
#include "WindowSizeHelper.h"

// Runs inside with-keyring: a private session bus with an unlocked Secret Service.
class SettingsHelperTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Part of the key of the stored secrets: a CredentialStore built with the same name sees what
  // the helper wrote.
  QString service_;

  QString iniPath() const { return dir_.filePath(QStringLiteral("Orvocloud.ini")); }
  // A file that can't be opened gives an empty array, so a check that some text is absent also
  // passes when there is no file.
  QByteArray iniText() const {
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The caller owns the helper. In open()->get(...) it is a temporary that is destroyed at the end
  // of that statement, before the next line looks at the file.
  std::unique_ptr<SettingsHelper> open() {
    auto helper = std::make_unique<SettingsHelper>();
    helper->initWithPath(iniPath(), service_);
    return helper;
  }

private slots:
  void init() {
    QFile::remove(iniPath());
    // Id128 gives 32 hex digits without braces or dashes.
    service_ = QStringLiteral("orvo-test-") + QUuid::createUuid().toString(QUuid::Id128);
  }

  void firstDefaultIsCached() {
    auto settings = open();
    QCOMPARE(settings->get(QStringLiteral("refreshInterval"), 5), QVariant(5));
    // The first call cached its default of 5, so the 7 passed here is ignored.
    QCOMPARE(settings->get(QStringLiteral("refreshInterval"), 7), QVariant(5));
  }

  // An ini file holds plain text, so the default's type decides what a stored "1" becomes: int 1,
  // bool true, or the string itself when the default is invalid.
  void readValueTakesTheDefaultsType_data() {
    QTest::addColumn<QVariant>("def");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("numeric default") << QVariant(0) << QVariant(1);
    QTest::newRow("no default") << QVariant() << QVariant(QStringLiteral("1"));
    QTest::newRow("bool default") << QVariant(false) << QVariant(true);
  }
  void readValueTakesTheDefaultsType() {
    QFETCH(QVariant, def);
    QFETCH(QVariant, expected);
    {
      // The scope ends the writer here, and its destructor puts the value in the file before the
      // helper opens it.
      QSettings raw(iniPath(), QSettings::IniFormat);
      raw.setValue(QStringLiteral("exitApp"), QStringLiteral("1"));
    }
    auto settings = open();
    const QVariant value = settings->get(QStringLiteral("exitApp"), def);
    // The types are compared first because QVariant's == converts between numeric types:
    // QVariant(1) equals QVariant(true), so the value check alone would accept an int for a bool.
    QCOMPARE(value.metaType(), expected.metaType());
    QCOMPARE(value, expected);
  }

  void unconvertibleValueGivesTheDefault() {
    {
      QSettings raw(iniPath(), QSettings::IniFormat);
      raw.setValue(QStringLiteral("viewSize"), QStringLiteral("big"));
    }
    // "big" is no number; a plain toInt() would give 0, but the caller's 2 must come back.
    QCOMPARE(open()->get(QStringLiteral("viewSize"), 2), QVariant(2));
  }

  // A secret is saved from the middle of user code (a sign-out's script): nothing
  // else may run before the save returns, and the store gets every change in order.
  void savingASecretRunsNothingElseAndKeepsTheOrder() {
    auto settings = open();
    QObject guard;
    bool ran = false;
    // A zero timer is due at once and fires as soon as any event loop runs, so a nested loop
    // inside save() would set ran. With guard as its context, the timer can't call the lambda once
    // the test has returned.
    QTimer::singleShot(0, &guard, [&ran] { ran = true; });
    settings->save(QStringLiteral("token"), QStringLiteral("tk-first"));
    settings->save(QStringLiteral("corvaneToken"), QStringLiteral("ct-kept"));
    settings->save(QStringLiteral("token"), QString());
    QVERIFY2(!ran, "a timer that was due ran inside the saves");
    // Called after the check of ran, so that events handled during sync() don't count against the
    // saves.
    settings->sync();
    QString stored;
    // NotFound proves the order: had the removal been applied before the write of "tk-first", that
    // token would still be stored.
    QCOMPARE(CredentialStore(service_).read(QStringLiteral("token"), &stored), CredentialStore::Status::NotFound);
    QCOMPARE(CredentialStore(service_).read(QStringLiteral("corvaneToken"), &stored), CredentialStore::Status::Ok);
    QCOMPARE(stored, QStringLiteral("ct-kept"));
  }

  // The program's scripts read the tokens at any time (a list reply, a sign-out): once
  // loaded at start, a read runs nothing else either.
  void readingASecretAfterTheStartRunsNothingElse() {
    QVERIFY(CredentialStore(service_).write(QStringLiteral("corvaneToken"), QStringLiteral("ct-stored")));
    auto settings = open();
    // Must come before the timer is armed, because reading the store may run a nested event loop
    // that would fire it.
    settings->loadSecrets();
    QObject guard;
    bool ran = false;
    QTimer::singleShot(0, &guard, [&ran] { ran = true; });
    QCOMPARE(settings->get(QStringLiteral("corvaneToken"), QString()), QVariant(QStringLiteral("ct-stored")));
    // This token has no entry. Its absence must be remembered from loadSecrets() too, or the read
    // would have to ask the store again.
    QCOMPARE(settings->get(QStringLiteral("token"), QString()), QVariant(QString()));
    QVERIFY2(!ran, "a timer that was due ran inside a read");
  }

  void savingTheCachedValueWritesNothing() {
    auto settings = open();
    settings->save(QStringLiteral("viewMode"), QStringLiteral("list"));
    // Removes the key behind the helper's back while its cache still holds "list". If the second
    // save wrote the equal value anyway, the key would be back in the file.
    QSettings(iniPath(), QSettings::IniFormat).remove(QStringLiteral("viewMode"));
    settings->save(QStringLiteral("viewMode"), QStringLiteral("list"));
    // Destroys the helper so that a pending write would have reached the file before it is read.
    settings.reset();
    QVERIFY(!iniText().contains("viewMode"));
  }

  void signOutEmptiesCrashUploadSettings() {
    QObject owner;
    CrashReporterBridge bridge(&owner);
    bridge.setUpload(QStringLiteral("https://api.example"), QJsonObject{{QStringLiteral("token"), QStringLiteral("t")}});
    auto settings = open();
    settings->save(QStringLiteral("token"), QStringLiteral("signed-in-token"));
    QCOMPARE(bridge.settings().value(QStringLiteral("api")).toString(), QStringLiteral("https://api.example"));
    // The helper was never handed the bridge, yet saving an empty token must clear the upload
    // address and headers. The non-empty save above has to leave them alone.
    settings->save(QStringLiteral("token"), QString());
    QCOMPARE(bridge.settings().value(QStringLiteral("api")).toString(), QString());
    QVERIFY(bridge.settings().value(QStringLiteral("headers")).toObject().isEmpty());
  }

  void tokensGoToTheCredentialStore() {
    {
      auto settings = open();
      settings->save(QStringLiteral("token"), QStringLiteral("sign-in-secret-1234"));
      settings->save(QStringLiteral("corvaneToken"), QStringLiteral("stream-secret-5678"));
      settings->save(QStringLiteral("userId"), 42);
    }
    const QByteArray text = iniText();
    // Shows that the file was written, so the two absence checks below can't pass on an empty
    // text. Both token values contain "secret".
    QVERIFY(text.contains("userId"));
    QVERIFY(!text.contains("secret"));
    QVERIFY(!text.contains("token"));
    auto reopened = open();
    QCOMPARE(reopened->get(QStringLiteral("token")).toString(), QStringLiteral("sign-in-secret-1234"));
    QCOMPARE(reopened->get(QStringLiteral("corvaneToken")).toString(), QStringLiteral("stream-secret-5678"));
    reopened->save(QStringLiteral("token"), QString());
    // A third helper must find the token gone while reopened is still alive, so the removal can't
    // depend on that helper's destructor.
    QCOMPARE(open()->get(QStringLiteral("token"), QString()).toString(), QString());
  }

  // The store's calls run a nested event loop; a token saved while a read of it
  // waits there must not be replaced by what the read found.
  void aTokenSavedDuringAStoreReadIsKept() {
    auto settings = open();
    // Due at once, so it fires inside the nested loop of the get() below, between the start of the
    // store read and its answer.
    QTimer::singleShot(0, settings.get(), [&] {
      settings->save(QStringLiteral("corvaneToken"), QStringLiteral("fresh-stream-token"));
    });
    // The result is ignored: what counts is the value kept after the save and the read have met.
    settings->get(QStringLiteral("corvaneToken"), QString());
    // Runs the timer now if get() ran no event loop, so the save has happened in either case.
    QCoreApplication::processEvents();
    QCOMPARE(settings->get(QStringLiteral("corvaneToken"), QString()).toString(),
             QStringLiteral("fresh-stream-token"));
    QCOMPARE(open()->get(QStringLiteral("corvaneToken"), QString()).toString(), QStringLiteral("fresh-stream-token"));
  }

  void plainTokenOfAnEarlierVersionMoves() {
    {
      QSettings raw(iniPath(), QSettings::IniFormat);
      raw.setValue(QStringLiteral("token"), QStringLiteral("legacy-plain-token"));
    }
    // The helper finds the token in the ini file, returns it, and moves it: the next checks want
    // it gone from the file and present in the store.
    QCOMPARE(open()->get(QStringLiteral("token")).toString(), QStringLiteral("legacy-plain-token"));
    QVERIFY(!iniText().contains("legacy-plain-token"));
    QString stored;
    QCOMPARE(CredentialStore(service_).read(QStringLiteral("token"), &stored), CredentialStore::Status::Ok);
    QCOMPARE(stored, QStringLiteral("legacy-plain-token"));
    QCOMPARE(open()->get(QStringLiteral("token")).toString(), QStringLiteral("legacy-plain-token"));
  }

  // Only a version 4 UUID is kept. The version is the first digit of the third group: "4c2a" is
  // version 4, "11d1" is version 1.
  void installationIdIsKeptOrReplaced_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("valid v4") << QStringLiteral("0b7e3c8a-4f1d-4c2a-9e5b-3d2f1a0c9b8e") << true;
    QTest::newRow("corrupt") << QStringLiteral("not-a-uuid") << false;
    QTest::newRow("version 1") << QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8") << false;
    QTest::newRow("missing") << QString() << false;
  }
  void installationIdIsKeptOrReplaced() {
    QFETCH(QString, stored);
    QFETCH(bool, kept);
    if (!stored.isEmpty()) {
      QSettings raw(iniPath(), QSettings::IniFormat);
      raw.setValue(QStringLiteral("vorn/installationId"), stored);
    }
    auto settings = open();
    const QString id = settings->vornInstallationId();
    // 32 hex digits and 4 dashes, without braces.
    QCOMPARE(id.size(), 36);
    QCOMPARE(id == stored, kept);
    const QUuid uuid = QUuid::fromString(id);
    QCOMPARE(uuid.version(), QUuid::Random);
    // A newly made id must be remembered, not made again on the next call.
    QCOMPARE(settings->vornInstallationId(), id);
    // The lock file beside the ini file must be gone once the id is settled.
    QVERIFY(!QFile::exists(iniPath() + QStringLiteral(".vorn-installation")));
  }

  void installationIdIsEmptyWhileAnotherProcessHoldsTheLock() {
    auto settings = open();
    // A lock file already held by a live process refuses a second QLockFile, even one in the same
    // process, so this object can play the other program.
    QLockFile other(iniPath() + QStringLiteral(".vorn-installation"));
    QVERIFY(other.tryLock(0));
    // Without the lock the helper gives no id at all, rather than one that the other process might
    // contradict.
    QCOMPARE(settings->vornInstallationId(), QString());
  }

  void windowGeometryPerDevice() {
    const QString path = dir_.filePath(QStringLiteral("config.ini"));
    {
      WindowSizeHelper sizes(path);
      // Nothing is saved for PAD1 yet, so the caller's -1 comes back unchanged.
      QCOMPARE(sizes.get(QStringLiteral("PAD1"), QStringLiteral("x"), -1), QVariant(-1));
      sizes.save(QStringLiteral("PAD2"), QStringLiteral("w"), 360);
    }
    WindowSizeHelper reopened(path);
    QCOMPARE(reopened.get(QStringLiteral("PAD2"), QStringLiteral("w"), 0).toInt(), 360);
    QCOMPARE(reopened.get(QStringLiteral("PAD1"), QStringLiteral("w"), 0).toInt(), 0);
    QSettings raw(path, QSettings::IniFormat);
    // Pins the layout on disk: the device is the ini group and the field is the key in it.
    QCOMPARE(raw.value(QStringLiteral("PAD2/w")).toInt(), 360);
  }
};

QTEST_GUILESS_MAIN(SettingsHelperTest)
#include "SettingsHelperTest.moc"
