/*
 * Checks the conversions that SdkClientSetup and HostOverrides make at start-up. The medium, the
 * file path and the environment are passed in as arguments, so the results don't depend on the
 * machine that runs the tests.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "HostOverrides.h"
#include "SdkClientSetup.h"

// What start-up hands the SDK and the user interface: network kind, client
// environment and host overrides.
class StartupFactsTest : public QObject {
  Q_OBJECT

private slots:
  // The expected kinds are written as numbers, so reordering the enumerators behind them fails the
  // test.
  void accessNetwork_data() {
    QTest::addColumn<QNetworkInformation::TransportMedium>("medium");
    QTest::addColumn<int>("kind");
    QTest::newRow("wifi") << QNetworkInformation::TransportMedium::WiFi << 1;
    QTest::newRow("ethernet") << QNetworkInformation::TransportMedium::Ethernet << 2;
    QTest::newRow("cellular") << QNetworkInformation::TransportMedium::Cellular << 3;
    QTest::newRow("bluetooth") << QNetworkInformation::TransportMedium::Bluetooth << 4;
    QTest::newRow("unknown") << QNetworkInformation::TransportMedium::Unknown << 0;
  }
  void accessNetwork() {
    QFETCH(QNetworkInformation::TransportMedium, medium);
    QFETCH(int, kind);
    QCOMPARE(int(SdkClientSetup::accessNetworkFor(medium)), kind);
  }

  void clientEnvironment() {
    // "osx" is renamed to "macOS" and a version of "unknown" becomes empty, while other names and
    // versions, such as "debian" and "12", pass through.
    auto mac = SdkClientSetup::clientEnvironment(QStringLiteral("id"), QStringLiteral("osx"), QStringLiteral("unknown"),
                                                 QStringLiteral("Mac14,2"));
    QCOMPARE(mac.installation_id, std::string("id"));
    QCOMPARE(mac.os_name, std::string("macOS"));
    QCOMPARE(mac.os_version, std::string());
    QCOMPARE(mac.device_model, std::string("Mac14,2"));
    auto debian = SdkClientSetup::clientEnvironment(QString(), QStringLiteral("debian"), QStringLiteral("12"), QString());
    QCOMPARE(debian.os_name, std::string("debian"));
    QCOMPARE(debian.os_version, std::string("12"));
  }

  void machineModel() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("product_name"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The surrounding spaces and the line end must be trimmed away.
    file.write("  Standard PC (Q35)\n");
    file.close();
    QCOMPARE(SdkClientSetup::machineModel(path), QStringLiteral("Standard PC (Q35)"));
    // Opening with WriteOnly truncates the file, so the long name replaces the first one.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(300, 'm'));
    file.close();
    // The 300 characters are cut to 127.
    QCOMPARE(SdkClientSetup::machineModel(path).size(), 127);
    // A file that doesn't exist gives an empty model, not an error.
    QCOMPARE(SdkClientSetup::machineModel(dir.filePath(QStringLiteral("missing"))), QString());
  }

  void hostOverrides() {
    QProcessEnvironment env;
    env.insert(QStringLiteral("ORVO_API_HOST"), QStringLiteral("https://127.0.0.1:8443/"));
    env.insert(QStringLiteral("ORVO_WEB_HOST"), QStringLiteral("http://127.0.0.1:8080"));
    env.insert(QStringLiteral("ORVO_SDK_HOST"), QStringLiteral("ftp://127.0.0.1"));
    env.insert(QStringLiteral("ORVO_ANALYTICS_HOST"), QStringLiteral("not a url"));
    env.insert(QStringLiteral("ORVO_WEBSITE_HOST"), QString());
    // Of five variables two survive. The API address loses its trailing slash; the ftp address,
    // the text that is no URL and the empty value are dropped.
    const QVariantMap hosts = HostOverrides::fromEnvironment(env);
    QCOMPARE(hosts.value(QStringLiteral("api")).toString(), QStringLiteral("https://127.0.0.1:8443"));
    QCOMPARE(hosts.value(QStringLiteral("web")).toString(), QStringLiteral("http://127.0.0.1:8080"));
    // The size shows that refused values have no entry at all, not an empty one.
    QCOMPARE(hosts.size(), 2);
  }
};

QTEST_GUILESS_MAIN(StartupFactsTest)
#include "StartupFactsTest.moc"
