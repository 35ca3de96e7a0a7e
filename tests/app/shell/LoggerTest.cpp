/*
 * Drives a Logger from QML and from C++ and checks the text and files it leaves in a temporary
 * folder. The QML tests run their calls through a helper that destroys the logger before the file
 * is read, since writing goes through a queue. The others look at the object directly: its level
 * and change signal, the removal of old files at construction, and its state when the folder
 * cannot be made.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Logger.h"

class LoggerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;

  QString folder() const { return dir_->filePath(QStringLiteral("logs")); }
  // On 27 December 2026 this is logs/orvocloud_2026-12-27.log, the same form that the test of
  // expired files builds by hand.
  QString todaysFile() const {
    return folder() + QStringLiteral("/orvocloud_") + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".log");
  }
  QByteArray todaysText() const {
    QFile file(todaysFile());
    // A missing file reads as empty text, so a check for something contained fails with a message,
    // but a check for something absent would pass by itself.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Runs QML-side calls against a logger bound to a fresh engine; the logger is
  // destroyed at the end, which drains its queue to the file.
  void runInQml(const QStringList& expressions, const QString& level = QString()) {
    QQmlEngine engine;
    // Declared after the engine and therefore destroyed before it, so the engine outlives the
    // logger bound to it.
    Logger logger(folder(), QStringLiteral("orvocloud"));
    logger.bindToQml(&engine);
    // An empty level keeps the logger's default, which is debug.
    if (!level.isEmpty()) logger.setLevel(level);
    for (const QString& text : expressions) {
      QQmlExpression expression(engine.rootContext(), nullptr, text);
      expression.evaluate();
      // A failed check returns from this helper and not from the test that called it; the test
      // goes on, already marked as failed.
      QVERIFY2(!expression.hasError(), qPrintable(expression.error().toString()));
    }
  }

private slots:
  // Runs before each test and each data row; assigning the new folder deletes the previous one
  // with its logs.
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }

  void writesTheDailyFileInThePattern() {
    runInQml({QStringLiteral("Logger.info({a: 1}, 'text')")});
    const QByteArray text = todaysText();
    QVERIFY2(text.contains("] [orvocloud] [info] [pid "), text.constData());
    QVERIFY(text.contains("] {\"a\":1} text\n"));
    // The pattern is anchored at the start of the text, so the one call made here must have
    // produced the file's first line.
    QRegularExpression line(QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\] \\[orvocloud\\] "
                                           "\\[info\\] \\[pid \\d+\\] \\[thread \\d+\\] "));
    QVERIFY(line.match(QString::fromUtf8(text)).hasMatch());
  }

  void formatsEveryKindOfValue() {
    // An object that contains itself cannot become JSON, so the expected text falls back to its
    // string form, [object Object], and the call must not throw.
    runInQml({QStringLiteral("(function(){ var o = {}; o.self = o; Logger.warn('cycle', o); })()"),
              QStringLiteral("Logger.error(null, undefined, 3, new Error('boom'))"),
              QStringLiteral("Logger.debug([1, 'two'])"), QStringLiteral("Logger.log('plain')")});
    const QByteArray text = todaysText();
    QVERIFY2(text.contains("[warning] ") && text.contains(" cycle [object Object]\n"), text.constData());
    // null and undefined appear as words, and an Error as its own string rather than as an empty
    // JSON object.
    QVERIFY(text.contains(" null undefined 3 Error: boom\n"));
    QVERIFY(text.contains("[debug] ") && text.contains(" [1,\"two\"]\n"));
    QVERIFY(text.contains(" plain\n"));
  }

  void disabledLevelsWriteNothing() {
    // Both runs write to the same daily file, so the second logger must append: if it emptied the
    // file, shown-warn would be gone.
    runInQml({QStringLiteral("Logger.debug('hidden-debug')"), QStringLiteral("Logger.warn('shown-warn')")},
             QStringLiteral("warn"));
    runInQml({QStringLiteral("Logger.error('hidden-error')")}, QStringLiteral("off"));
    const QByteArray text = todaysText();
    QVERIFY(!text.contains("hidden"));
    // This also proves that the file was written at all; without it the check above would pass on
    // a missing file.
    QVERIFY(text.contains("shown-warn"));
  }

  void levelProperty_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("signalCount");
    // Case and surrounding space are ignored, so this becomes warn. A logger starts at debug,
    // which is why the rows for an unknown level and for debug itself expect debug and no signal.
    QTest::newRow("capitals and space") << QStringLiteral("WARN ") << QStringLiteral("warn") << 1;
    QTest::newRow("trace is unknown") << QStringLiteral("trace") << QStringLiteral("debug") << 0;
    QTest::newRow("unchanged") << QStringLiteral("debug") << QStringLiteral("debug") << 0;
    QTest::newRow("off") << QStringLiteral("off") << QStringLiteral("off") << 1;
  }
  void levelProperty() {
    QFETCH(QString, input);
    QFETCH(QString, level);
    QFETCH(int, signalCount);
    Logger logger(folder(), QStringLiteral("orvocloud"));
    QSignalSpy spy(&logger, &Logger::levelChanged);
    logger.setLevel(input);
    QCOMPARE(logger.level(), level);
    QCOMPARE(spy.count(), signalCount);
    if (level == QLatin1String("off")) {
      // Starts at -1 to cover a negative number as well; at off, no level may count as enabled.
      for (int i = -1; i <= 4; ++i) QVERIFY(!logger.isEnabled(i));
    }
  }

  void expiredFilesAreRemovedAtStart() {
    QDir().mkpath(folder());
    const QDate today = QDate::currentDate();
    auto name = [&](const QString& stem, int daysAgo) {
      return stem + QLatin1Char('_') + today.addDays(-daysAgo).toString(Qt::ISODate) + QStringLiteral(".log");
    };
    // Seven days is the first age to be removed: 7 goes and 6 stays. Besides the logger's own
    // name, the stems qml and qml with a number are cleared too.
    const QStringList removed{name(QStringLiteral("orvocloud"), 7), name(QStringLiteral("qml"), 30),
                              name(QStringLiteral("qml-12"), 8)};
    // These stay because they are too young, have another stem, have no number after qml-, or hold
    // no real date: 2020-13-45 has the right shape but a month 13.
    const QStringList kept{name(QStringLiteral("orvocloud"), 6), name(QStringLiteral("orvocloud"), 0),
                           name(QStringLiteral("other"), 30), name(QStringLiteral("qml-x"), 30),
                           QStringLiteral("orvocloud_2020-13-45.log"), QStringLiteral("orvocloud_notes.txt")};
    // Every file is created now and empty, so its age can come from the date in its name and not
    // from its modification time.
    for (const QString& file : removed + kept) {
      QFile f(folder() + QLatin1Char('/') + file);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Constructing the logger is enough; the removal must be finished when the constructor
    // returns, as the checks follow at once.
    Logger logger(folder(), QStringLiteral("orvocloud"));
    for (const QString& file : removed) QVERIFY2(!QFile::exists(folder() + QLatin1Char('/') + file), qPrintable(file));
    for (const QString& file : kept) QVERIFY2(QFile::exists(folder() + QLatin1Char('/') + file), qPrintable(file));
  }

  void unusableFolderLeavesTheProgramRunning() {
    // A regular file in the place of the parent folder makes creating the folder fail for any
    // user, root included, which missing permissions would not.
    QFile blocker(dir_->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    Logger logger(blocker.fileName() + QStringLiteral("/logs"), QStringLiteral("orvocloud"));
    QCOMPARE(logger.lastError(), QStringLiteral("Cannot create application log directory"));
    // At the default level 1 would be enabled, so this shows that a logger without a folder turns
    // itself off; write and flush then have only to return.
    QVERIFY(!logger.isEnabled(1));
    logger.write(3, QStringLiteral("nowhere"));
    logger.flush();
  }
};

QTEST_GUILESS_MAIN(LoggerTest)
#include "LoggerTest.moc"
