/*
 * Checks how the batch video wrapper connects render items and an observer to the SDK, using a
 * scripted SDK object that writes its calls to a journal. Each test builds a fresh wrapper with
 * make(), drives it, and compares the journal taken since the last look, so both the calls and
 * their order count. Items are not handed to the SDK directly: it holds a proxy per binding, and
 * the tests look through that proxy to see which item it shows. Other tests cover the start map,
 * the queries, and what the wrapper answers after shutdown.
 */
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "BatchControlObserverWrapper.h"
#include "BatchControlVideoWrapper.h"
#include "ScriptedBatchVideo.h"
#include "VideoRenderItem.h"
#include "VideoRenderItemEx.h"
#include "VideoRenderSinkProxy.h"

class BatchControlVideoWrapperTest : public QObject {
  Q_OBJECT

  std::shared_ptr<QStringList> journal_;
  // Not owned here: the wrapper deletes the SDK object in shutdown(), and the pointer must not be
  // used after that.
  ScriptedBatchVideo* sdk_ = nullptr;

  std::unique_ptr<BatchControlVideoWrapper> make() {
    // The journal is shared with the SDK object, so it can still be read once that object has been
    // deleted, which is how the "deleted" entry is seen.
    journal_ = std::make_shared<QStringList>();
    sdk_ = new ScriptedBatchVideo(journal_);
    return std::make_unique<BatchControlVideoWrapper>(sdk_);
  }
  // The proxy the SDK holds for a device, as the item it shows.
  QObject* shownBy(const std::string& pod) const {
    auto* proxy = dynamic_cast<VideoRenderSinkProxy*>(sdk_->sinks[pod]);
    // Null both when the SDK holds no sink for the pod and when the proxy has lost its item.
    return proxy ? proxy->target() : nullptr;
  }
  // Returns the calls made since the last look and empties the journal, so a later comparison sees
  // only newer calls.
  QStringList taken() {
    const QStringList calls = *journal_;
    journal_->clear();
    return calls;
  }

 private slots:
  void tileReuseWarnsAndClearsTheOldDevice() {
    auto video = make();
    VideoRenderItem tile;
    video->setVideoSink(QStringLiteral("A"), &tile);
    QCOMPARE(shownBy("A"), &tile);
    QCOMPARE(taken(), QStringList({"sink A proxy"}));
    // Has to be announced before the call that warns; the test also fails if this warning does not
    // come.
    QTest::ignoreMessage(QtWarningMsg, "BatchControlVideoWrapper: render item reused, oldPod= A newPod= B");
    video->setVideoSink(QStringLiteral("B"), &tile);
    // The old device is cleared before the new one is bound, so the tile is at no point fed by two
    // devices.
    QCOMPARE(taken(), QStringList({"sink A null", "sink B proxy"}));
    QCOMPARE(shownBy("B"), &tile);
    video->setVideoSink(QStringLiteral("B"), &tile);
    QVERIFY2(taken().isEmpty(), "the same tile and device again does nothing");
  }

  // The first tile moves from A to B and a second tile takes over A. When the first is destroyed,
  // only its current device B may be cleared; a clear sent for its earlier device A would take the
  // picture from the second tile.
  void destroyedReboundTileClearsOnlyItsDevice() {
    auto video = make();
    auto first = std::make_unique<VideoRenderItem>();
    VideoRenderItem second;
    video->setVideoSink(QStringLiteral("A"), first.get());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("render item reused"));
    video->setVideoSink(QStringLiteral("B"), first.get());
    video->setVideoSink(QStringLiteral("A"), &second);
    // Drops the calls of the setup, so that the next comparison holds only what the destruction
    // causes.
    taken();
    first.reset();
    QCOMPARE(taken(), QStringList({"sink B null"}));
    QCOMPARE(shownBy("A"), &second);
    second.setObjectName("kept");
    video->setVideoSink(QStringLiteral("A"), nullptr);
    QCOMPARE(taken(), QStringList({"sink A null"}));
  }

  void nullOrWrongTargets() {
    auto video = make();
    video->setVideoSink(QStringLiteral("fresh"), nullptr);
    // A never bound device still clears the SDK's sink.
    QCOMPARE(taken(), QStringList({"sink fresh null"}));
    QVERIFY2(video->findChildren<VideoRenderSinkProxy*>().isEmpty(), "clearing makes no proxy");
    QObject notASink;
    QTest::ignoreMessage(QtWarningMsg, "BatchControlVideoWrapper: invalid render target type, pod= C");
    // An object that is no render item is refused with a warning, yet the device is still cleared
    // instead of keeping whatever sink it had.
    video->setVideoSink(QStringLiteral("C"), &notASink);
    QCOMPARE(taken(), QStringList({"sink C null"}));
  }

  // The grid clears hundreds of devices a viewport: a clear after a clear stays out of the SDK.
  void aClearAfterAClearIsNotSentAgain() {
    auto video = make();
    VideoRenderItem tile;
    // Three clears of a device that was not bound before give one SDK call: the first goes
    // through, and the other two find the device already cleared.
    for (int i = 0; i < 3; ++i) video->setVideoSink(QStringLiteral("fresh"), nullptr);
    QCOMPARE(taken(), QStringList({"sink fresh null"}));
    video->setVideoSink(QStringLiteral("A"), &tile);
    video->setVideoSink(QStringLiteral("A"), nullptr);
    video->setVideoSink(QStringLiteral("A"), nullptr);
    QCOMPARE(taken(), QStringList({"sink A proxy", "sink A null"}));
    // Bound again, its clear reaches the SDK again.
    video->setVideoSink(QStringLiteral("A"), &tile);
    video->setVideoSink(QStringLiteral("A"), nullptr);
    QCOMPARE(taken(), QStringList({"sink A proxy", "sink A null"}));
  }

  void aReplayedFrameShowsAtOnce() {
    auto video = make();
    // The scripted SDK replays a 16 x 16 frame from inside the setVideoSink call, before that call
    // returns to the wrapper. The proxy must therefore already point at the tile when the SDK
    // receives it.
    sdk_->onSinkSet = [](const std::string&, corvane::VideoRenderSink* sink) {
      auto frame = std::make_shared<corvane::VideoFrame>(16, 16, corvane::ARGB);
      sink->onReplayFrame(frame);
    };
    VideoRenderItem tile;
    QVERIFY(!tile.hasVideo());
    video->setVideoSink(QStringLiteral("A"), &tile);
    // Checked without running the event loop: a replayed frame must be visible as soon as
    // setVideoSink returns, unlike frames sent with onFrame, which the window test below has to
    // wait for.
    QVERIFY(tile.hasVideo());
  }

  void overlaySinks() {
    auto video = make();
    video->setOverlaySink(QStringLiteral("A"), nullptr);
    VideoRenderItem item;
    video->setOverlaySink(QStringLiteral("B"), &item);
    QObject notASink;
    // A wrong type clears the overlay just as a null does, so the journal shows "overlay C null".
    video->setOverlaySink(QStringLiteral("C"), &notASink);
    video->setOverlaySink(QStringLiteral("B"), nullptr);
    QCOMPARE(taken(), QStringList({"overlay A null", "overlay B proxy", "overlay C null", "overlay B null"}));
  }

  // A phone window shows the device's live grid leg through the overlay until it
  // gives it back; the tile's own binding is never touched.
  void aWindowBorrowsTheLegBesideItsTile() {
    auto video = make();
    VideoRenderItem tile;
    VideoRenderItemEx window;
    video->setVideoSink(QStringLiteral("A"), &tile);
    video->setOverlaySink(QStringLiteral("A"), &window);
    QCOMPARE(taken(), QStringList({"sink A proxy", "overlay A proxy"}));
    corvane::VideoRenderSink* overlay = sdk_->overlays["A"];
    corvane::VideoRenderSink* main = sdk_->sinks["A"];
    QVERIFY2(overlay && overlay != main, "the overlay has a proxy of its own");
    auto frame = std::make_shared<corvane::VideoFrame>(16, 16, corvane::ARGB);
    // The same frame object goes into both proxies, as one leg feeding two views.
    main->onFrame(frame);
    overlay->onFrame(frame);
    // onFrame hands the frame over through the event loop, so the check waits instead of reading
    // at once.
    QTRY_VERIFY2(window.hasVideo() && tile.hasVideo(), "one leg's frame reaches both the tile and the window");
    QCOMPARE(window.frameCount(), quint64(1));

    video->setOverlaySink(QStringLiteral("A"), nullptr);
    QCOMPARE(taken(), QStringList({"overlay A null"}));
    QCOMPARE(shownBy("A"), &tile);
    // The proxy outlives its return: it stays callable but reports no output target.
    QVERIFY2(!dynamic_cast<corvane::VideoRenderTargetState*>(overlay)->hasOutputTarget(),
             "the SDK need not convert for a returned overlay");
    overlay->onFrame(frame);  // one the SDK still had under way
    main->onFrame(frame);
    // Hand-offs run in order: once the tile has the later frame, the window would have the earlier.
    QTRY_COMPARE(tile.frameCount(), quint64(2));
    // The tile has counted two frames, one before and one after the return, while the window stays
    // at the one it got while it was bound.
    QCOMPARE(window.frameCount(), quint64(1));
  }

  void observerBinding() {
    auto video = make();
    QObject other;
    QTest::ignoreMessage(QtWarningMsg, "BatchControlVideoWrapper::setBatchControlObserver invalid observer type");
    // An object of the wrong type is refused and leaves the SDK without an observer.
    video->setBatchControlObserver(&other);
    QCOMPARE(sdk_->observer, nullptr);
    auto observer = std::make_unique<BatchControlObserverWrapper>();
    video->setBatchControlObserver(observer.get());
    // The cast selects the SDK interface among the wrapper's base classes, so that both sides of
    // the comparison have the same pointer type.
    QCOMPARE(sdk_->observer, static_cast<corvane::BatchControlObserver*>(observer.get()));
    QSignalSpy results(observer.get(), &BatchControlObserverWrapper::batchPodStartResult);
    sdk_->observer->onBatchPodStartResult(9, 100007, "rejected", {"A", "B"});
    QCOMPARE(results.count(), 1);
    // The fourth signal argument carries the pods, turned from a vector of std::string into a
    // QVariantList that QML can read.
    QCOMPARE(results.at(0).at(3).toList(), QVariantList({"A", "B"}));
    taken();
    // Destroying the observer must unbind it in the SDK, which would otherwise keep a dangling
    // pointer.
    observer.reset();
    QCOMPARE(sdk_->observer, nullptr);
    QCOMPARE(taken(), QStringList({"observer null"}));
  }

  void startMap_data() {
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QList<int>>("level");
    // Without a level entry, resolution, fps and bitrate all stay 0.
    QTest::newRow("without level") << QVariantMap{{"token", "t"}, {"podIdList", QVariantList{"A"}}} << QList<int>{0, 0, 0};
    QTest::newRow("with level") << QVariantMap{{"level", QVariantMap{{"resolution", 9}, {"fps", 5}, {"bitrate", 16}}},
                                               {"podIdList", QVariantList{"A", "B"}}}
                                << QList<int>{9, 5, 16};
  }
  void startMap() {
    QFETCH(QVariantMap, map);
    QFETCH(QList<int>, level);
    const corvane::BatchPhoneConfig c = BatchControlVideoWrapper::configFromMap(map);
    QCOMPARE((QList<int>{c.resolution, c.fps, c.bitrate}), level);
    // Neither row names a stream type, so 0 is the value a map without one gives.
    QCOMPARE(c.streamType, 0);
  }

  void startMapCarriesEveryKey() {
    // The userId holds non-ASCII text to show that it survives the way into a std::string and back
    // as UTF-8.
    const QVariantMap map{{"requestId", qulonglong(77)}, {"token", "tok"}, {"userId", "pc用户"}, {"uuid", "m"},
                          {"expireTime", 604800}, {"pushPublicStream", true}, {"visibleBackfill", true},
                          {"prefetch", true}, {"podIdList", QVariantList{"A", "B"}}, {"viewportPreview", true},
                          {"singlePreviewReissuePad", "A"}, {"initialVisiblePods", QVariantList{"B"}}};
    auto video = make();
    video->start(map);
    const corvane::BatchPhoneConfig& c = sdk_->lastConfig;
    QCOMPARE(c.requestId, 77u);
    QCOMPARE(c.token, std::string("tok"));
    QCOMPARE(QString::fromStdString(c.userId), QStringLiteral("pc用户"));
    QCOMPARE(c.expireTime, 604800);
    QVERIFY(c.pushPublicStream && c.visibleBackfill && c.prefetch && c.viewportPreview);
    QCOMPARE(c.podIdList, (std::vector<std::string>{"A", "B"}));
    QCOMPARE(c.initialVisiblePods, std::vector<std::string>{"B"});
    QCOMPARE(c.singlePreviewReissuePad, std::string("A"));
  }

  void queriesAndRoutes() {
    auto video = make();
    // Both pods have a leg, but A's value 0 gives an age of -1 and B's value 1 a positive age. A
    // known pod can thus have no age, which differs from the -2 given after shutdown.
    sdk_->legs = {{"A", 0}, {"B", 1}};
    QVERIFY(video->contains(QStringLiteral("A")));
    QCOMPARE(video->legLastFrameAgeMs(QStringLiteral("A")), qint64(-1));
    QVERIFY(video->legLastFrameAgeMs(QStringLiteral("B")) > 0);
    QCOMPARE(video->buildingLegs(), 3);
    QCOMPARE(video->decodedFrameCount(QStringLiteral("A")), 42u);
    const QVariantMap groups = video->resolveRtcPodGroups({"A", "Z"});
    // The map holds eight groups, the same ones the shutdown test reads by name.
    QCOMPARE(groups.size(), 8);
    QCOMPARE(groups.value("vornPods").toStringList(), QStringList{"A"});
    QCOMPARE(groups.value("missingPods").toStringList(), QStringList{"Z"});
    video->subscribe(QVariantList{"A", "B"});
    video->stop(QVariantList{"A", "B"});
    QVERIFY(video->refresh({"A"}));
    // Each list reaches the SDK as one call with both pods, and the queries before it leave no
    // entry.
    QCOMPARE(taken(), QStringList({"subscribe A,B", "stop A,B", "refresh A"}));
  }

  void shutdownOrderAndGroupsAfterIt() {
    auto video = make();
    VideoRenderItem tile;
    auto observer = std::make_unique<BatchControlObserverWrapper>();
    video->setBatchControlObserver(observer.get());
    video->setVideoSink(QStringLiteral("A"), &tile);
    video->setOverlaySink(QStringLiteral("A"), &tile);
    taken();
    // The SDK object touches its sinks while it is destroyed: the proxies must still live.
    video->shutdown();
    // The observer is unbound first, then the SDK object is deleted. No "sink A null" comes
    // between them: the bindings are not cleared one by one.
    QCOMPARE(taken(), QStringList({"observer null", "deleted"}));
    video->shutdown();
    video->setVideoSink(QStringLiteral("A"), &tile);
    // Without an SDK object the calls still return: -2 for the age, false for contains and
    // refresh, and a binding is ignored.
    QCOMPARE(video->legLastFrameAgeMs(QStringLiteral("A")), qint64(-2));
    QVERIFY(!video->contains(QStringLiteral("A")));
    QVERIFY(!video->refresh({"A"}));
    const QVariantMap groups = video->resolveRtcPodGroups({"A", "B"});
    QCOMPARE(groups.value("missingPods").toStringList(), QStringList({"A", "B"}));
    // Pods that can no longer be looked up are listed as missing and as unresolved at once, while
    // the other six groups stay empty.
    QCOMPARE(groups.value("unresolvedPods").toStringList(), QStringList({"A", "B"}));
    for (const char* key : {"bytePods", "velkPods", "vornPods", "p2pPods", "ignoredPods", "pendingPods"})
      QVERIFY2(groups.value(key).toStringList().isEmpty(), key);
    // Neither the second shutdown nor the calls after it left an entry.
    QVERIFY(journal_->isEmpty());
  }
};

// The macro supplies the application object whose event loop the QTRY checks run while they wait.
QTEST_MAIN(BatchControlVideoWrapperTest)
#include "BatchControlVideoWrapperTest.moc"
