/*
 * Checks how the interface language is chosen, stored and applied. The stored language lives in a
 * SettingsHelper singleton that the tests share, so the tests that depend on it save their own
 * before building a TranslateHelper. The helper reads it on construction, and init() then installs
 * the catalogues and, given an engine, refreshes live bindings. Chinese is the source text of the
 * program's own strings, so an untranslated lookup returns the Chinese.
 */
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "SettingsHelper.h"
#include "Singleton.h"
#include "TranslateHelper.h"

// The catalogues the build compiles beside the binaries (bin/i18n).
class TranslateHelperTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  static SettingsHelper* settings() { return Singleton<SettingsHelper>::getInstance(); }
  static QString refresh() { return QCoreApplication::translate("DevicePage", "刷新"); }

 private slots:
  void initTestCase() {
    // The singleton is pointed at a file in the temporary folder before any test saves a language,
    // so the user's own settings stay untouched.
    settings()->initWithPath(dir_.filePath(QStringLiteral("Orvocloud.ini")), QStringLiteral("orvo-no-store"));
  }

  void currentStartsFromTheStoredLanguage() {
    settings()->saveLanguage(QStringLiteral("en"));
    TranslateHelper helper;
    QCOMPARE(helper.current(), QStringLiteral("en"));
    QCOMPARE(helper.languages(), QStringList({"en", "zh"}));
  }

  void writingCurrentNeitherSavesNorReloads() {
    settings()->saveLanguage(QStringLiteral("zh"));
    TranslateHelper helper;
    QSignalSpy changed(&helper, &TranslateHelper::currentChanged);
    // Setting the value it already has emits nothing; only the change from zh to en below counts
    // as one signal.
    helper.setCurrent(QStringLiteral("zh"));
    QCOMPARE(changed.count(), 0);
    helper.setCurrent(QStringLiteral("en"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(settings()->getLanguage(), QStringLiteral("zh"));
    // init() was not called, so no translator is installed and the lookup falls back to its
    // Chinese key.
    QCOMPARE(refresh(), QStringLiteral("刷新"));
  }

  // A loaded catalogue re-translates the bindings that already exist.
  void initLoadsTheCatalogueAndRetranslates() {
    settings()->saveLanguage(QStringLiteral("en"));
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // qsTr() takes its context from the base name of the component's URL. DevicePage.qml therefore
    // gives the context DevicePage, the same one refresh() asks for.
    component.setData("import QtQml\nQtObject { property string label: qsTr(\"刷新\") }",
                      QUrl(QStringLiteral("file:///orvo/DevicePage.qml")));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("label").toString(), QStringLiteral("刷新"));
    {
      TranslateHelper helper;
      helper.init(&engine);
      QCOMPARE(refresh(), QStringLiteral("Refresh"));
      QCOMPARE(object->property("label").toString(), QStringLiteral("Refresh"));
    }
    QCOMPARE(refresh(), QStringLiteral("刷新"));  // the translator went with its helper
  }

  // Qt's own texts, as the file dialog shows them, follow the program's language.
  void initLoadsQtsCatalogueOfTheLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("open");
    QTest::newRow("Chinese") << "zh" << "打开";
    QTest::newRow("Japanese") << "ja" << "開く";
    QTest::newRow("English") << "en" << "Open";
    // Qt's source texts are English, so a language without a Qt catalogue shows the key "Open"
    // itself.
    QTest::newRow("no catalogue of Qt") << "km" << "Open";
  }
  void initLoadsQtsCatalogueOfTheLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, open);
    settings()->saveLanguage(language);
    TranslateHelper helper;
    helper.init(nullptr);
    const QString shown = QCoreApplication::translate("QFileDialog", "Open");
    QVERIFY2(shown == open, qPrintable(QStringLiteral("In %1 the file dialog's Open button reads \"%2\", not \"%3\"")
                                           .arg(language, shown, open)));
  }

  void aMissingCatalogueKeepsTheChineseTexts() {
    settings()->saveLanguage(QStringLiteral("xx"));
    TranslateHelper helper;
    // The expected warning must be announced before init() logs it; the test also fails if the
    // warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to load translation \"xx\" from")));
    helper.init(nullptr);
    QCOMPARE(refresh(), QStringLiteral("刷新"));
  }
};

QTEST_GUILESS_MAIN(TranslateHelperTest)
#include "TranslateHelperTest.moc"
