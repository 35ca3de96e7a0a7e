/*
 * Checks which records CrashDiagnostics emits as windows are shown, sampled and destroyed. It
 * reports through a plain function pointer, which can carry no state, so capture() appends to a
 * global list that count() searches. That list is emptied before each test, and again inside a
 * test where earlier records would disturb the counts.
 */
#include <QQuickWindow>
#include <QTest>
#include <QWindow>
#include <vector>

#include "CrashDiagnostics.h"

namespace {

struct Breadcrumb {
  QByteArray name;
  // Used for comparison only and never dereferenced, so it may outlive its window.
  const void* object;
  uint64_t a;
  uint64_t b;
};

std::vector<Breadcrumb> crumbs;

void capture(const char* name, const void* object, uint64_t a, uint64_t b) {
  crumbs.push_back({QByteArray(name), object, a, b});
}

// A null object matches records of any object.
int count(const QByteArray& name, const void* object = nullptr) {
  int n = 0;
  for (const auto& crumb : crumbs) n += crumb.name == name && (!object || crumb.object == object);
  return n;
}

}  // namespace

class CrashDiagnosticsTest : public QObject {
  Q_OBJECT

private slots:
  void init() { crumbs.clear(); }

  void recordsStartAndHooksAWindowOnce() {
    CrashDiagnostics diagnostics(qApp, nullptr, &capture);
    QCOMPARE(count("app_start"), 1);
    QQuickWindow window;
    window.resize(200, 100);
    window.show();
    // Hiding and showing again adds visibility records, but the window must still be observed just
    // once.
    window.hide();
    window.show();
    QCoreApplication::processEvents();
    QCOMPARE(count("window_observe", &window), 1);
    QVERIFY(window.property("_orvoCrashObserved").toBool());
    QVERIFY(count("window_surface", &window) >= 1);
    QVERIFY(count("window_visibility", &window) >= 2);
  }

  void samplesTheFirstEightWindows() {
    CrashDiagnostics diagnostics(qApp, nullptr, &capture);
    std::vector<std::unique_ptr<QWindow>> windows;
    windows.push_back(std::make_unique<QWindow>());  // a plain window: graphics API 0, never hooked
    windows.front()->resize(320, 240);
    for (int i = 1; i < 10; ++i) windows.push_back(std::make_unique<QQuickWindow>());
    crumbs.clear();
    diagnostics.sample();
    QCOMPARE(count("window_count"), 1);
    const auto total = std::find_if(crumbs.begin(), crumbs.end(), [](const Breadcrumb& c) { return c.name == "window_count"; });
    QCOMPARE(total->a, uint64_t(QGuiApplication::allWindows().size()));
    // Of ten windows eight are sampled, yet all nine Quick windows are hooked: the limit does not
    // apply to observing.
    QCOMPARE(count("window_sample"), 8);
    QCOMPARE(count("window_observe"), 9);
    for (const auto& crumb : crumbs) {
      if (crumb.name != "window_sample" || crumb.object != windows.front().get()) continue;
      QCOMPARE(crumb.a >> 32, uint64_t(0));
      // Width sits in the upper 32 bits and height in the lower: 320x240 gives 0x140000000F0.
      QCOMPARE(crumb.b, (uint64_t(320) << 32) | 240u);
    }
    QCOMPARE(count("window_observe", windows.front().get()), 0);
  }

  void destructionIsRecorded() {
    CrashDiagnostics diagnostics(qApp, nullptr, &capture);
    auto* window = new QQuickWindow();
    window->show();
    QCoreApplication::processEvents();
    const void* address = window;
    delete window;
    QCOMPARE(count("window_destroyed", address), 1);
  }

  void otherEventsPassWithoutRecords() {
    CrashDiagnostics diagnostics(qApp, nullptr, &capture);
    // Drops the app_start record written by the constructor.
    crumbs.clear();
    QObject plain;
    QEvent event(QEvent::Show);
    QCoreApplication::sendEvent(&plain, &event);
    QCOMPARE(int(crumbs.size()), 0);
  }
};

QTEST_MAIN(CrashDiagnosticsTest)
#include "CrashDiagnosticsTest.moc"
