// Runtime samples: their triggers, window ids, first frames, counters and the clock they read.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <memory>

#include "RuntimeTelemetry.h"
#include "corvane/Diagnostics.h"

// Each test gets a new telemetry object whose samples land in sunk and whose two clocks are plain
// members, so a test sets the time by assignment.
class RuntimeTelemetryTest : public QObject {
  Q_OBJECT

 private slots:
  // Software rendering needs no graphics hardware. The choice must be made before the first
  // QQuickWindow is constructed, hence here.
  void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
  void init();
  void onlyMainAndSignInWindowsAreTracked();
  void samplesCountWindowsAndReadTheClock();
  void everySampleCarriesTheTwelveResourceKinds();
  void aWindowIsFirstDrawnOnce();
  void aDestroyedWindowLeavesTheCount();
  void theTimerSamplesEveryThirtySeconds();

 private:
  // The sample itself is JSON text inside str4. An index out of range gives an empty object, whose
  // values read as 0 or empty text.
  QJsonObject sampleAt(int index) const {
    return QJsonDocument::fromJson(sunk.value(index).value("str4").toString().toUtf8()).object();
  }
  QStringList reasons() const {
    QStringList out;
    for (const QVariantMap& map : sunk) out << map.value("label").toString();
    return out;
  }

  QList<QVariantMap> sunk;
  qint64 wallMs = 0;
  qint64 upMs = 0;
  // Declared last and so destroyed first: its callbacks use the members above, which must still
  // exist then.
  std::unique_ptr<RuntimeTelemetry> telemetry;
};

void RuntimeTelemetryTest::init() {
  sunk.clear();
  wallMs = 1'700'000'000'000;
  upMs = 5;
  telemetry = std::make_unique<RuntimeTelemetry>([this](const QVariantMap& map) { sunk << map; }, nullptr,
                                                 RuntimeTelemetry::Clock{[this] { return wallMs; },
                                                                         [this] { return upMs; }});
}

// Four refusals in turn: an item that is not a window, a role that is not tracked, a role in the
// wrong case and a null pointer. None may emit a sample or raise the count.
void RuntimeTelemetryTest::onlyMainAndSignInWindowsAreTracked() {
  QQuickItem item;
  QQuickWindow pad;
  telemetry->trackWindow(&item, "MainWindow");
  telemetry->trackWindow(&pad, "PadWindow");
  telemetry->trackWindow(&pad, "mainwindow");
  telemetry->trackWindow(nullptr, "MainWindow");
  QVERIFY(sunk.isEmpty());
  telemetry->sample("account_context", 0, QString());
  QCOMPARE(sampleAt(0).value("tracked_windows").toInt(), 0);
}

void RuntimeTelemetryTest::samplesCountWindowsAndReadTheClock() {
  telemetry->sample("reporter_init", 0, QString());
  QQuickWindow main, login;
  telemetry->trackWindow(&main, "MainWindow");
  telemetry->trackWindow(&main, "MainWindow");  // twice: no effect
  telemetry->trackWindow(&login, "LoginWindow");
  // Moved after the windows are tracked, so the last sample shows that the clocks are read when
  // sampling and not when the object is built.
  wallMs += 1234;
  upMs = 777;
  telemetry->sample("account_context", 0, QString());

  QCOMPARE(reasons(), QStringList({"reporter_init", "window_created", "window_created", "account_context"}));
  // The sequence starts at 1 and runs through samples of every reason; the repeated trackWindow
  // call uses up no number.
  for (int i = 0; i < sunk.size(); ++i) QCOMPARE(sampleAt(i).value("sequence").toInt(), i + 1);
  QCOMPARE(sunk[1].value("str3").toString(), QString("1"));
  QCOMPARE(sunk[1].value("page").toString(), QString("MainWindow"));
  QCOMPARE(sunk[2].value("str3").toString(), QString("2"));
  QCOMPARE(sampleAt(2).value("window_role").toString(), QString("LoginWindow"));
  // The second window gets id 2, so the repeated call for the first one took no id either.
  QCOMPARE(sampleAt(2).value("window_id").toInt(), 2);

  const QJsonObject last = sampleAt(3);
  QCOMPARE(last.value("tracked_windows").toInt(), 2);
  QCOMPARE(last.value("main_windows").toInt(), 1);
  // Id 0 and an empty role mark a sample that belongs to no window; real ids start at 1.
  QCOMPARE(last.value("window_id").toInt(), 0);
  QCOMPARE(last.value("window_role").toString(), QString());
  QCOMPARE(last.value("sample_time_ms").toInteger(), 1'700'000'001'234);
  QCOMPARE(last.value("uptime_ms").toInteger(), 777);
  QCOMPARE(last.value("schema").toInt(), 1);
  QCOMPARE(last.value("memory_status").toString(), QString("unsupported_platform"));
  // Compared as a JSON value, because toBool() would also give false for a missing key.
  QCOMPARE(last.value("memory_ok"), QJsonValue(false));
  QCOMPARE(last.value("qml_disable_disk_cache_env_set"), QJsonValue(qEnvironmentVariableIsSet("QML_DISABLE_DISK_CACHE")));

  for (const QVariantMap& map : sunk) {
    QCOMPARE(map.value("str1").toString(), telemetry->telemetryRunId());
    QCOMPARE(map.value("str2").toString(), QString::number(QCoreApplication::applicationPid()));
    QCOMPARE(map.value("str5").toString(), QString("runtime_v1"));
  }
  QCOMPARE(sunk[0].value("str3").toString(), QString("0"));
  QCOMPARE(sunk[3].value("str3").toString(), QString("0"));
  QCOMPARE(sunk.last().value("str4").toString(), telemetry->lastSample());
  QCOMPARE(telemetry->telemetryRunId().size(), 36);
  // The sample must stay compact JSON on a single line.
  QVERIFY(!telemetry->lastSample().contains('\n'));
}

void RuntimeTelemetryTest::everySampleCarriesTheTwelveResourceKinds() {
  namespace diag = corvane::diagnostics;
  // Only the address matters: it identifies the pretended resource and must be the same in the
  // release below.
  int marker = 0;
  diag::resourceAcquired(diag::RtcResource::ByteRoom, &marker);
  telemetry->sample("sample", 0, QString());
  const QJsonObject resources = sampleAt(0).value("rtc_resources").toObject();
  const QStringList names = {"phone_client", "velk_control_object", "velk_batch_object", "byte_client",
                             "webrtc_client", "byte_engine_object", "velk_control_session", "velk_batch_session",
                             "byte_engine", "byte_room", "velk_control_frame_ref", "velk_batch_frame_ref"};
  QCOMPARE(resources.keys().size(), 12);
  for (const QString& name : names) {
    const QJsonObject counters = resources.value(name).toObject();
    // QJsonObject returns its keys sorted, so the expected list is in alphabetical order. A
    // missing resource name would give an empty list and fail here.
    QCOMPARE(counters.keys(), QStringList({"created", "live", "peak", "released", "unmatched_releases"}));
  }
  // The counters belong to the process and not to the telemetry object, so the sample is compared
  // with their current values and not with fixed numbers.
  const diag::ResourceCounters room = diag::resourceCounters(diag::RtcResource::ByteRoom);
  QCOMPARE(resources.value("byte_room").toObject().value("created").toInteger(), qint64(room.created));
  QCOMPARE(resources.value("byte_room").toObject().value("live").toInteger(), qint64(room.live));
  QVERIFY(room.live >= 1);
  diag::resourceReleased(diag::RtcResource::ByteRoom, &marker, 0);
}

void RuntimeTelemetryTest::aWindowIsFirstDrawnOnce() {
  QQuickWindow window;
  window.resize(64, 64);
  int swapped = 0;
  // The signal can come from a render thread; the queued connection does the counting on the
  // test's own thread.
  connect(&window, &QQuickWindow::frameSwapped, this, [&] { ++swapped; }, Qt::QueuedConnection);
  telemetry->trackWindow(&window, "MainWindow");
  window.show();
  QVERIFY(QTest::qWaitFor([&] { return reasons().contains("first_frame"); }, 10000));
  // More frames give no second sample.
  while (swapped < 3) {
    window.update();
    // The count is copied when the lambda is made, while swapped is read by reference, so each
    // round waits for one more frame.
    QVERIFY(QTest::qWaitFor([&, before = swapped] { return swapped > before; }, 10000));
  }
  // Delivers events still waiting, so a late second sample would be counted.
  QCoreApplication::processEvents();
  QCOMPARE(reasons().count("first_frame"), 1);
  const int first = int(reasons().indexOf("first_frame"));
  QCOMPARE(sunk[first].value("str3").toString(), QString("1"));
  QCOMPARE(sunk[first].value("page").toString(), QString("MainWindow"));
}

void RuntimeTelemetryTest::aDestroyedWindowLeavesTheCount() {
  QQuickWindow main;
  // On the heap so that the test can destroy it while telemetry and the other window live on.
  auto* login = new QQuickWindow;
  telemetry->trackWindow(&main, "MainWindow");
  telemetry->trackWindow(login, "LoginWindow");
  delete login;
  QCOMPARE(reasons().last(), QString("window_destroyed"));
  // The final sample still names the window's id and role, though its count already leaves it out.
  QCOMPARE(sunk.last().value("str3").toString(), QString("2"));
  QCOMPARE(sunk.last().value("page").toString(), QString("LoginWindow"));
  QCOMPARE(sampleAt(int(sunk.size()) - 1).value("tracked_windows").toInt(), 1);
  // A new window after it gets the next id.
  QQuickWindow again;
  telemetry->trackWindow(&again, "LoginWindow");
  // Ids are not reused: the freed 2 stays unused and the new window gets 3.
  QCOMPARE(sunk.last().value("str3").toString(), QString("3"));
}

void RuntimeTelemetryTest::theTimerSamplesEveryThirtySeconds() {
  auto* timer = telemetry->findChild<QTimer*>();
  QVERIFY(timer);
  QCOMPARE(timer->interval(), 30000);
  QVERIFY(timer->isActive());
  QVERIFY(!timer->isSingleShot());
  QVERIFY(sunk.isEmpty());  // the first timed sample is 30 s away
  // Shortens the wait; the real interval was checked above.
  timer->setInterval(10);
  QVERIFY(QTest::qWaitFor([&] { return sunk.size() >= 2; }, 10000));
  // More samples may have arrived by now, so only the first two are compared.
  QCOMPARE(reasons().mid(0, 2), QStringList({"sample", "sample"}));
  QCOMPARE(sunk[0].value("str3").toString(), QString("0"));
  QCOMPARE(sunk[0].value("page").toString(), QString());
}

QTEST_MAIN(RuntimeTelemetryTest)
#include "RuntimeTelemetryTest.moc"
