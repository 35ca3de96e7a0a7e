/*
 * Follows the engine wrapper through one life: no batch video before init, a working one after it,
 * and none again after cleanup. The batch video is kept alive across cleanup to show that the
 * engine detaches it from the SDK.
 */
#include <QSignalSpy>
#include <QTest>

#include "BatchControlVideoWrapper.h"
#include "CorvaneEngineWrapper.h"

// The engine wrapper over the real SDK engine (initialised once per process).
class CorvaneEngineWrapperTest : public QObject {
  Q_OBJECT

private slots:
  void batchVideoOnlyWhileInitialised() {
    CorvaneEngineWrapper engine;
    QVERIFY(engine.createBatchControlVideo() == nullptr);
    QSignalSpy initialized(&engine, &CorvaneEngineWrapper::initializedChanged);
    QVERIFY(engine.init(QStringLiteral("app"), QString(), false, false));
    QVERIFY(engine.initialized());
    QCOMPARE(initialized.count(), 1);
    engine.setTrafficEventReportMeta(QStringLiteral("1.2.3"), 123);
    engine.setPublicStreamReportEnabled(true);

    // The test owns the returned object, so it still exists after cleanup and can be asked for its
    // state.
    std::unique_ptr<QObject> made(engine.createBatchControlVideo());
    auto *video = qobject_cast<BatchControlVideoWrapper *>(made.get());
    QVERIFY(video != nullptr);
    QVERIFY(video->hasVideo());
    QObject observer;
    video->setBatchControlObserver(&observer);
    QCOMPARE(video->observer(), &observer);
    const QVariantMap routes =
        video->resolveRtcPodGroups({QStringLiteral("A"), QStringLiteral("B")});
    QCOMPARE(routes.value(QStringLiteral("unresolvedPods")).toStringList(),
             QStringList({"A", "B"}));
    for (const char *route : {"bytePods", "velkPods", "vornPods", "p2pPods"})
      QVERIFY2(
          routes.value(QString::fromLatin1(route)).toStringList().isEmpty(),
          route);

    // The clean-up shuts the live batch video down before the engines, once.
    engine.cleanup();
    QVERIFY(!video->hasVideo());
    QVERIFY(video->observer() == nullptr);
    QVERIFY(!engine.initialized());
    // The signal has fired once for init and once for cleanup. The second cleanup finds nothing
    // initialised and adds no third.
    QCOMPARE(initialized.count(), 2);
    QVERIFY(engine.createBatchControlVideo() == nullptr);
    engine.cleanup();
    // Still two, so calling cleanup again is allowed and silent.
    QCOMPARE(initialized.count(), 2);
  }
};

QTEST_GUILESS_MAIN(CorvaneEngineWrapperTest)
#include "CorvaneEngineWrapperTest.moc"
