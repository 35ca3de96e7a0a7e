/*
 * Runs the wrappers that stand between the program and the SDK against a fake engine, and compares
 * the calls that reach the SDK side with the expected ones, in order. Tests that need an engine
 * start from makeWrapper, call init, create their clients through the wrapper and often clear the
 * journal just before the step they check. Results that come through the event loop, such as
 * camera starts, microphone lists and observer signals, are waited for with the QTRY macros.
 */
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <thread>

#include "BatchControlVideoWrapper.h"
#include "CorvaneEngineWrapper.h"
#include "DeviceLists.h"
#include "FakeSdk.h"
#include "PhoneClientWrapper.h"
#include "SessionObserverWrapper.h"
#include "VideoRenderSinkProxy.h"

// Both a QObject and a render sink: setVideoSink gets it as a QObject and has to find the sink
// side itself. The plain QObject in the same test is the counterpart without that side.
class SinkObject : public QObject, public corvane::VideoRenderSink {
 public:
  void onFrame(std::shared_ptr<corvane::VideoFrame>&) override {}
};

// QtTest runs the slots on one object, so journal_ and engine_ keep their values from slot to slot
// until makeWrapper replaces them. A test that uses either must call it first.
class SessionBridgeTest : public QObject {
  Q_OBJECT

  std::shared_ptr<SdkJournal> journal_;
  // Not owned: the engine belongs to the wrapper it was moved into, so the pointer is good only
  // while the running test's wrapper lives.
  FakeSdkEngine* engine_ = nullptr;

  std::unique_ptr<CorvaneEngineWrapper> makeWrapper() {
    journal_ = std::make_shared<SdkJournal>();
    auto engine = std::make_unique<FakeSdkEngine>(journal_);
    // Taken before the move, which leaves the unique_ptr empty.
    engine_ = engine.get();
    return std::make_unique<CorvaneEngineWrapper>(std::move(engine));
  }

 private slots:
  void creationNeedsASuccessfulInit() {
    auto wrapper = makeWrapper();
    QSignalSpy changed(wrapper.get(), &CorvaneEngineWrapper::initializedChanged);
    QCOMPARE(wrapper->createPhoneClient(), nullptr);
    QCOMPARE(wrapper->createBatchControlVideo(), nullptr);
    QVERIFY(wrapper->init(QStringLiteral("app")));
    QVERIFY(wrapper->isInitialized());
    // A second init is expected to fail and to put the wrapper back to uninitialized, so creation
    // is refused again afterwards.
    QVERIFY(!wrapper->init(QStringLiteral("app")));
    QVERIFY(!wrapper->isInitialized());
    // One change to true at the first init and one back to false at the second; the refused
    // creations add none.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(wrapper->createPhoneClient(), nullptr);
  }

  void cleanupStopsLiveWrappersBetweenPrepareAndDestroy() {
    auto wrapper = makeWrapper();
    wrapper->cleanup();  // before init: nothing
    QVERIFY(journal_->taken().isEmpty() || !journal_->taken().contains(QStringLiteral("engine destory")));
    QVERIFY(wrapper->init(QStringLiteral("app")));
    // The wrapper has to forget a client that was deleted from outside: the expected list below
    // holds the calls of one client, not two.
    QObject* gone = wrapper->createPhoneClient();
    delete gone;  // the QML engine may destroy one before exit
    // Type 4 takes the deferred release, so the journal must show both the deferral and the real
    // deletion before the engine goes.
    engine_->nextStreamType = 4;
    std::unique_ptr<QObject> live(wrapper->createPhoneClient());
    std::unique_ptr<QObject> batch(wrapper->createBatchControlVideo(1));
    QCOMPARE(static_cast<BatchControlVideoWrapper*>(batch.get())->fixedStreamType(), 1);
    journal_->calls.clear();
    wrapper->cleanup();
    // Each expected call appears once in the list, so this second cleanup has to add nothing.
    wrapper->cleanup();
    // The sink and the observer come off before stop, and the deferred client is deleted before
    // the engine is destroyed. The live batch wrapper adds no entry.
    const QStringList expected{QStringLiteral("engine prepareShutdown"), QStringLiteral("client setVideoSink null"),
                               QStringLiteral("client setSessionObserver null"), QStringLiteral("client stop"),
                               QStringLiteral("client destroyDeferred"), QStringLiteral("client deleted"),
                               QStringLiteral("engine destory")};
    QCOMPARE(journal_->taken(), expected);
    QVERIFY(!wrapper->isInitialized());
    QCOMPARE(wrapper->createPhoneClient(), nullptr);
  }

  // The leg calls of the device list and the grid answer before any batch token reply.
  void batchVideoAnswersTheLegCallsWithoutRoutes() {
    // Made directly, with no engine and no init, so the calls below have to cope without either.
    BatchControlVideoWrapper video;
    video.setVideoSink(QStringLiteral("A"), nullptr);
    video.unsubscribe(QStringLiteral("A"));
    video.stop(QStringLiteral("A"));
    // Pads without a known route must all come back under unresolvedPods in the order asked, here
    // A then B, with the four route lists empty.
    const QVariantMap routes = video.resolveRtcPodGroups({QStringLiteral("A"), QStringLiteral("B")});
    QCOMPARE(routes.value(QStringLiteral("unresolvedPods")).toStringList(), QStringList({"A", "B"}));
    for (const char* route : {"bytePods", "velkPods", "vornPods", "p2pPods"})
      QVERIFY2(routes.value(QString::fromLatin1(route)).toStringList().isEmpty(), route);
  }

  void startMapBecomesThePhoneConfig() {
    // The values come in mixed types, as a map filled from QML may hold them: fps is the string
    // "5" and has to arrive as the number 5.
    const QVariantMap full{
        {QStringLiteral("level"),
         QVariantMap{{QStringLiteral("resolution"), 3}, {QStringLiteral("fps"), QStringLiteral("5")}, {QStringLiteral("bitrate"), 7}}},
        {QStringLiteral("padCode"), QStringLiteral("AC21020010001")},
        {QStringLiteral("userId"), QStringLiteral("用户")},
        {QStringLiteral("token"), QStringLiteral("tok")},
        {QStringLiteral("uuid"), QStringLiteral("machine")},
        {QStringLiteral("eventUid"), QStringLiteral("e-1")},
        {QStringLiteral("expireTime"), 86400},
        {QStringLiteral("idleExpireTime"), 600},
        {QStringLiteral("pullRequestedAtMs"), qint64(1700000000123)},
        {QStringLiteral("cloudCredentialMs"), 42},
        {QStringLiteral("cloudCredentialStartedAtMs"), qint64(1700000000100)}};
    corvane::PhoneConfig c = PhoneClientWrapper::configFromMap(full);
    QCOMPARE(c.resolution, 3);
    QCOMPARE(c.frameRate, 5);
    QCOMPARE(c.bitrate, 7);
    QCOMPARE(c.padCode, std::string("AC21020010001"));
    // fromStdString reads UTF-8, so this holds only if the config stores the user id as UTF-8 and
    // not in a local 8-bit encoding.
    QCOMPARE(QString::fromStdString(c.userId), QStringLiteral("用户"));
    QCOMPARE(c.eventUid, std::string("e-1"));
    QCOMPARE(c.expireTime, 86400);
    QCOMPARE(c.idleExpireTime, 600);
    QCOMPARE(c.pullRequestedAtMs, int64_t(1700000000123));
    QCOMPARE(c.cloudCredentialMs, int64_t(42));
    QCOMPARE(c.cloudCredentialStartedAtMs, int64_t(1700000000100));

    // Here level is a number instead of a map, which must count as no level at all. Missing keys
    // give 0 or an empty string, but cloudCredentialMs gives -1, which keeps "not given" apart
    // from a real 0.
    corvane::PhoneConfig empty = PhoneClientWrapper::configFromMap({{QStringLiteral("level"), 5}});
    QCOMPARE(empty.resolution, 0);
    QCOMPARE(empty.idleExpireTime, 0);
    QCOMPARE(empty.cloudCredentialMs, int64_t(-1));
    QCOMPARE(empty.padCode, std::string());
  }

  void stopFreesByStreamTypeAndIsIdempotent_data() {
    QTest::addColumn<int>("streamType");
    QTest::addColumn<QString>("release");
    QTest::newRow("peer-to-peer: deleted at once") << 2 << QStringLiteral("client deleted");
    QTest::newRow("vorn: deferred") << 4 << QStringLiteral("client destroyDeferred");
    QTest::newRow("no token reply yet: deferred") << 0 << QStringLiteral("client destroyDeferred");
  }
  void stopFreesByStreamTypeAndIsIdempotent() {
    QFETCH(int, streamType);
    QFETCH(QString, release);
    auto wrapper = makeWrapper();
    QVERIFY(wrapper->init(QStringLiteral("app")));
    engine_->nextStreamType = streamType;
    std::unique_ptr<PhoneClientWrapper> phone(static_cast<PhoneClientWrapper*>(wrapper->createPhoneClient()));
    journal_->calls.clear();
    phone->stop();
    // Entries 0 to 2 are the sink taken off, the observer taken off and the stop, so the release
    // is entry 3. With a shorter journal value(3) gives an empty string, and the comparison fails
    // instead of reading past the end.
    QCOMPARE(journal_->taken().value(3), release);
    QVERIFY(!phone->hasClient());
    // From here on the client is gone: a repeated stop and other calls must add no entry, and the
    // getters answer with 0 or an empty list.
    const int calls = journal_->taken().size();
    phone->stop();
    phone->sendInputText(QStringLiteral("ignored"));
    QCOMPARE(phone->getStreamType(), 0);
    QVERIFY(phone->getVideoDeviceList().isEmpty());
    QCOMPARE(journal_->taken().size(), calls);
  }

  void onlyRenderSinksReachTheClientThroughTheProxy() {
    auto wrapper = makeWrapper();
    QVERIFY(wrapper->init(QStringLiteral("app")));
    std::unique_ptr<PhoneClientWrapper> phone(static_cast<PhoneClientWrapper*>(wrapper->createPhoneClient()));
    SinkObject item;
    phone->setVideoSink(&item);
    // The client is handed the proxy, never the item itself; the item is only the proxy's target.
    QCOMPARE(engine_->lastClient->videoSink, phone->sinkProxy());
    QCOMPARE(phone->sinkProxy()->target(), &item);
    QObject notASink;
    // An object that is no sink acts like null: it also clears the sink set before, on the client
    // and on the proxy.
    phone->setVideoSink(&notASink);
    QCOMPARE(engine_->lastClient->videoSink, nullptr);
    QVERIFY(!phone->sinkProxy()->hasOutputTarget());
  }

  void cameraListSkipsFailedEntries() {
    auto wrapper = makeWrapper();
    QVERIFY(wrapper->init(QStringLiteral("app")));
    std::unique_ptr<PhoneClientWrapper> phone(static_cast<PhoneClientWrapper*>(wrapper->createPhoneClient()));
    const QVariantList cameras = phone->getVideoDeviceList();
    QCOMPARE(cameras.size(), 2);
    // The second entry of the list has sdkIndex 2, not 1: a skipped entry still uses up its
    // number, so a list position must not be used as an SDK index.
    QCOMPARE(cameras[1].toMap().value(QStringLiteral("sdkIndex")).toInt(), 2);
    QCOMPARE(cameras[1].toMap().value(QStringLiteral("deviceId")).toString(), QStringLiteral("cam2"));
  }

  void cameraPermissionTakesTheNewestIndex() {
    auto wrapper = makeWrapper();
    QVERIFY(wrapper->init(QStringLiteral("app")));
    engine_->nextStreamType = 3;
    std::unique_ptr<PhoneClientWrapper> phone(static_cast<PhoneClientWrapper*>(wrapper->createPhoneClient()));
    journal_->calls.clear();
    phone->startVideoCapture(0);
    phone->startVideoCapture(1);
    // Neither start reaches the client inside the call. Once the event loop runs, the two become
    // one start with the later index, 1.
    QVERIFY(journal_->taken().isEmpty());
    QTRY_COMPARE(journal_->taken(), QStringList{QStringLiteral("client startVideoCapture 1")});

    journal_->calls.clear();
    phone->startVideoCapture(2);
    // A stop before the event loop runs cancels the waiting start. The two rounds of events after
    // it give a start that was not cancelled the chance to show up in the journal.
    phone->stopVideoCapture();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(journal_->taken(), QStringList{QStringLiteral("client stopVideoCapture")});
  }

  void microphoneListFiltering_data() {
    QTest::addColumn<int>("streamType");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<int>>("legacy");
    // legacyIndex is the position in the unfiltered list. Entry 0 is the default alias, 1 is kept,
    // 2 repeats the id mic-a and 3 has no id and takes its name, which leaves 1 and 3.
    QTest::newRow("default alias skipped, duplicates once, id falls back to name")
        << 2 << QStringList{QStringLiteral("mic-a"), QStringLiteral("Loose mic")} << QList<int>{1, 3};
    // With names as ids, entries 1 and 2 differ and both stay; only the default alias goes.
    QTest::newRow("velk: ids are names")
        << 3 << QStringList{QStringLiteral("Mic A"), QStringLiteral("Mic A again"), QStringLiteral("Loose mic")}
        << QList<int>{1, 2, 3};
  }
  void microphoneListFiltering() {
    QFETCH(int, streamType);
    QFETCH(QStringList, ids);
    QFETCH(QList<int>, legacy);
    const std::vector<corvane::DeviceInfo> devices{{"default", "default (Mic A)"},
                                                   {"mic-a", "Mic A"},
                                                   {"mic-a", "Mic A again"},
                                                   {"", "Loose mic"}};
    const QVariantList list = filteredMicrophoneMaps(devices, streamType);
    QStringList gotIds;
    QList<int> gotLegacy;
    for (const QVariant& v : list) {
      gotIds << v.toMap().value(QStringLiteral("deviceId")).toString();
      gotLegacy << v.toMap().value(QStringLiteral("legacyIndex")).toInt();
    }
    QCOMPARE(gotIds, ids);
    QCOMPARE(gotLegacy, legacy);
  }

  void twoWindowsShareOneMicrophoneEnumeration() {
    auto wrapper = makeWrapper();
    QVERIFY(wrapper->init(QStringLiteral("app")));
    engine_->microphones = {{"m1", "Mic 1"}};
    std::atomic<bool> release{false};
    // Holds the enumeration open until all three requests are in. It has to run on another thread:
    // on this one the first request would spin here forever, since release is set only after the
    // last.
    engine_->enumerationGate = [&release] {
      while (!release.load()) std::this_thread::yield();
    };
    std::unique_ptr<PhoneClientWrapper> a(static_cast<PhoneClientWrapper*>(wrapper->createPhoneClient()));
    std::unique_ptr<PhoneClientWrapper> b(static_cast<PhoneClientWrapper*>(wrapper->createPhoneClient()));
    QSignalSpy readyA(a.get(), &PhoneClientWrapper::microphoneDevicesReady);
    QSignalSpy readyB(b.get(), &PhoneClientWrapper::microphoneDevicesReady);
    a->requestMicrophoneDevices();
    a->requestMicrophoneDevices();
    b->requestMicrophoneDevices();
    release = true;
    QTRY_COMPARE(readyA.count(), 1);
    QTRY_COMPARE(readyB.count(), 1);
    // Three requests, one enumeration: the later ones join the one under way, and window a still
    // gets a single answer for its two requests.
    QCOMPARE(engine_->enumerations.load(), 1);
    QCOMPARE(readyB.at(0).at(0).toList().size(), 1);
  }

  void observerSignalsKeepCallbackOrderAcrossThreads() {
    SessionObserverWrapper observer;
    QStringList seen;
    // Connected without a context object, so the lambda runs in whichever thread emits. A signal
    // emitted straight from an SDK callback would fill seen before the event loop runs, and the
    // isEmpty check would catch it.
    connect(&observer, &SessionObserverWrapper::wsStatusChanged, [&seen](const QString& s) { seen << s; });
    connect(&observer, &SessionObserverWrapper::errorOccurred,
            [&seen](int code, const QString& msg, const QString& uid, int type) {
              seen << QStringLiteral("error %1 %2 [%3] %4").arg(code).arg(msg, uid).arg(type);
            });
    connect(&observer, &SessionObserverWrapper::firstVideoFrameReceived,
            [&seen](const QString& uid, int type) { seen << QStringLiteral("first [%1] %2").arg(uid).arg(type); });
    corvane::SessionObserver* sdk = &observer;
    // Each thread is joined before the next one starts, which fixes the order of the callbacks and
    // so the order expected of the signals.
    std::thread([sdk] { sdk->onWSStatus("连接中 ✓"); }).join();
    std::thread([sdk] { sdk->onError(7, "错误"); }).join();
    std::thread([sdk] { sdk->onErrorForAttempt(8, "m", "uid-1", 2); }).join();
    sdk->onFirstVideoFrameWithData("uid-2", "data");
    sdk->onFirstVideoFrameForAttempt("uid-3", 4);
    QVERIFY(seen.isEmpty());  // never inside the SDK call
    QTRY_COMPARE(seen.size(), 5);
    // Callbacks without an attempt report an empty uid and type 0. That includes
    // onFirstVideoFrameWithData, whose "uid-2" does not reach the signal.
    QCOMPARE(seen, (QStringList{QStringLiteral("连接中 ✓"), QStringLiteral("error 7 错误 [] 0"),
                                QStringLiteral("error 8 m [uid-1] 2"), QStringLiteral("first [] 0"),
                                QStringLiteral("first [uid-3] 4")}));
  }
};

QTEST_MAIN(SessionBridgeTest)
#include "SessionBridgeTest.moc"
