/*
 * Checks that the group control wrapper reads its state from a real SDK object, emits its signals
 * and ties the event-sync master to a window. Each test gets a new SDK object and wrapper from
 * init() and loses both in cleanup(). Stream type 3 answers within the call, so those tests
 * compare directly; type 4 reports later through the SDK, so its tests wait with QTRY. A window is
 * bound as master only under certain conditions, and only that window may release the role;
 * destroying it clears the master.
 */
#include "GroupControlWrapper.h"

#include <corvane/GroupControl.h>

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The wrapper over a group control of the test's own (stream type 3, which
// needs no service).
class GroupControlWrapperTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<corvane::GroupControl> sdk_;
  std::unique_ptr<GroupControlWrapper> wrapper_;

  // The smallest start map the tests share; pads become the podIdList.
  QVariantMap config(int type, const QStringList& pads) {
    return {{"token", "t"}, {"userId", "u"}, {"streamType", type}, {"podIdList", pads}};
  }

 private slots:
  void init() {
    sdk_ = std::make_unique<corvane::GroupControl>();
    wrapper_ = std::make_unique<GroupControlWrapper>(sdk_.get());
  }
  void cleanup() {
    // The wrapper goes first, because it works on the raw pointer to the SDK object that the test
    // owns.
    wrapper_.reset();
    sdk_.reset();
  }

  void startMapFillsTheConfiguration() {
    const corvane::BatchPhoneConfig empty = GroupControlWrapper::configFromMap({});
    QCOMPARE(empty.streamType, 0);
    QVERIFY(empty.podIdList.empty() && empty.token.empty());
    const QVariantMap full{{"token", "tok"}, {"userId", "u1"}, {"uuid", "m"}, {"expireTime", 604800},
                           {"pushPublicStream", true}, {"streamType", 2},
                           {"level", QVariantMap{{"resolution", 9}, {"fps", 5}, {"bitrate", 3}}},
                           {"podIdList", QVariantList{"A", 7, "B"}}};
    const corvane::BatchPhoneConfig c = GroupControlWrapper::configFromMap(full);
    QCOMPARE(QString::fromStdString(c.token), QString("tok"));
    QCOMPARE(c.expireTime, 604800);
    QVERIFY(c.pushPublicStream);
    QCOMPARE(c.resolution, 9);
    QCOMPARE(c.fps, 5);
    QCOMPARE(c.bitrate, 3);
    // The number 7 in the list becomes the string "7", and the order is kept.
    QCOMPARE(c.podIdList, (std::vector<std::string>{"A", "7", "B"}));
    // Values of the wrong type do not fail: a level that is no map leaves the resolution at 0.
    const corvane::BatchPhoneConfig noLevel = GroupControlWrapper::configFromMap({{"level", "x"}, {"podIdList", 5}});
    QCOMPARE(noLevel.resolution, 0);
  }

  void startStopPauseEmitAndReadTheSdk() {
    QSignalSpy state(wrapper_.get(), &GroupControlWrapper::eventSyncChanged);
    QSignalSpy paused(wrapper_.get(), &GroupControlWrapper::eventSyncPausedChanged);
    QSignalSpy master(wrapper_.get(), &GroupControlWrapper::eventSyncMasterChanged);
    wrapper_->startEventSync(config(3, {"A", "B"}));
    QCOMPARE(state.count(), 1);
    QVERIFY(wrapper_->property("eventSync").toBool());
    QCOMPARE(wrapper_->property("streamType").toInt(), 3);
    wrapper_->pauseEventSync();
    // The count covers start and pause together, as the spy has been listening since before the
    // start.
    QCOMPARE(paused.count(), 2);
    QVERIFY(wrapper_->property("eventSyncPaused").toBool());
    wrapper_->resumeEventSync();
    QVERIFY(!wrapper_->isEventSyncPaused());
    wrapper_->stopEventSync();
    QCOMPARE(master.count(), 1);
    QCOMPARE(state.count(), 2);
    QVERIFY(!wrapper_->isEventSync());
  }

  void masterWindowIsBoundOnlyWhenTheSdkTakesThePad() {
    QObject window;
    QObject closing;
    // A dynamic property marks a window that is going away; the wrapper must not bind such a
    // window.
    closing.setProperty("isDestroying", true);
    QSignalSpy master(wrapper_.get(), &GroupControlWrapper::eventSyncMasterChanged);
    wrapper_->setEventSyncMaster("A", &window);  // no sync yet
    QCOMPARE(master.count(), 0);
    wrapper_->startEventSync(config(3, {"A", "B"}));
    // Sync is running now, so a null window, a closing window and a pad outside the started list
    // {"A", "B"} are each refused for their own reason, without a signal.
    wrapper_->setEventSyncMaster("A", nullptr);
    wrapper_->setEventSyncMaster("A", &closing);
    wrapper_->setEventSyncMaster("C", &window);  // refused by the SDK
    QCOMPARE(master.count(), 0);
    QVERIFY(wrapper_->isEventSyncMasterEmpty());
    wrapper_->setEventSyncMaster("A", &window);
    QCOMPARE(master.count(), 1);
    QCOMPARE(wrapper_->eventSyncMasterWindow(), &window);
    QVERIFY(wrapper_->isEventSyncMaster("A"));
    // Release answers true only for the bound window. Another window or null gets false and leaves
    // the master in place.
    QVERIFY(!wrapper_->releaseEventSyncMaster(&closing));
    QVERIFY(!wrapper_->releaseEventSyncMaster(nullptr));
    QVERIFY(wrapper_->releaseEventSyncMaster(&window));
    QVERIFY(wrapper_->isEventSyncMasterEmpty());
    QCOMPARE(wrapper_->eventSyncMasterWindow(), nullptr);
  }

  void aDestroyedMasterWindowClearsTheMaster() {
    wrapper_->startEventSync(config(3, {"A", "B"}));
    auto window = std::make_unique<QObject>();
    wrapper_->setEventSyncMaster("B", window.get());
    QVERIFY(wrapper_->isEventSyncMaster("B"));
    // Destroying the window without a release must clear the pad and the pointer, or the wrapper
    // would keep a dangling window.
    window.reset();
    QVERIFY(wrapper_->isEventSyncMasterEmpty());
    QCOMPARE(wrapper_->eventSyncMasterWindow(), nullptr);
    // An empty pad clears and unbinds even without a sync.
    wrapper_->stopEventSync();
    QSignalSpy master(wrapper_.get(), &GroupControlWrapper::eventSyncMasterChanged);
    QObject other;
    wrapper_->setEventSyncMaster("", &other);
    QCOMPARE(master.count(), 1);
  }

  // Stream type 4 (no token, so no membership request leaves the process).
  void theVornMasterWindowSwitchesAndItsClosingExitsTheMaster() {
    sdk_->setStreamType(4);
    QVariantMap start = config(4, {"A", "B", "C"});
    start["token"] = "";
    wrapper_->startEventSync(start);
    // With type 4 the sync is not yet on when startEventSync returns, so the test runs the event
    // loop until it is.
    QTRY_VERIFY(wrapper_->isEventSync());
    auto window = std::make_unique<QObject>();
    // The list names the master A itself and B twice. The master is not counted and the duplicate
    // counts once, so two followers, B and C, are expected, and with no membership both are
    // missing.
    wrapper_->switchGroupMaster("A", {"A", "B", "C", "B"}, window.get());
    // The window is bound at once, while the pad becomes master only after the SDK reports it.
    QCOMPARE(wrapper_->eventSyncMasterWindow(), window.get());
    QTRY_VERIFY(wrapper_->isEventSyncMaster("A"));
    QCOMPARE(wrapper_->groupExpectedCount(), 2u);
    QCOMPARE(wrapper_->groupMissingMembers(), (QStringList{"B", "C"}));
    QVERIFY(!wrapper_->groupInputReleased());
    // Another window can neither exit the master nor drop a follower.
    QObject other;
    wrapper_->exitGroupMaster({"B", "C"}, &other);
    wrapper_->removeGroupFollower("A", "B", &other);
    QVERIFY(wrapper_->isEventSync());
    // Still two followers: removing B on behalf of the other window had no effect.
    QTRY_COMPARE(wrapper_->groupExpectedCount(), 2u);
    QVERIFY(wrapper_->isEventSyncMaster("A"));
    // A window that is closing never becomes the master window.
    QObject closing;
    closing.setProperty("isDestroying", true);
    wrapper_->switchGroupMaster("B", {"A", "B"}, &closing);
    QCOMPARE(wrapper_->eventSyncMasterWindow(), window.get());
    window.reset();
    QTRY_VERIFY(wrapper_->isEventSyncMasterEmpty());
    QCOMPARE(wrapper_->eventSyncMasterWindow(), nullptr);
  }

  void eachSdkNotificationEmitsTheThreeSignalsOnceInOrder() {
    QStringList order;
    // The three handlers write to one list, which makes the order across different signals
    // visible; separate spies would only give counts.
    connect(wrapper_.get(), &GroupControlWrapper::eventSyncMasterChanged, this, [&] { order << "master"; });
    connect(wrapper_.get(), &GroupControlWrapper::eventSyncChanged, this, [&] { order << "state"; });
    connect(wrapper_.get(), &GroupControlWrapper::eventSyncPausedChanged, this, [&] { order << "pause"; });
    sdk_->setStreamType(4);
    wrapper_->startEventSync(config(4, {"A", "B"}));
    QVERIFY(order.isEmpty());  // type 4 reports through the SDK only
    QTRY_COMPARE(order, (QStringList{"master", "state", "pause"}));
    wrapper_->pauseEventSync();
    QTRY_COMPARE(order.size(), 6);
    // Skips the three entries of the start, so these are the three that the pause caused, in the
    // same order.
    QCOMPARE(order.mid(3), (QStringList{"master", "state", "pause"}));
  }

  void cameraAndPassThroughCalls() {
    // Without a sync or a camera the calls must still return: a count of 0, an empty map and empty
    // group values.
    QCOMPARE(wrapper_->getCameraCount(), 0);
    QVERIFY(wrapper_->getCameraInfo(0).isEmpty());
    wrapper_->startVideoCapture(0);
    wrapper_->stopVideoCapture();
    wrapper_->sendInputText("A", "x");
    wrapper_->sendRoomMessage("m");
    wrapper_->sendUserMessage("A", "m");
    QVERIFY(wrapper_->groupMissingMembers().isEmpty());
    QCOMPARE(wrapper_->groupExpectedCount(), 0u);
  }
};

// The tests use plain objects as windows, so an application without a GUI is enough; its event
// loop serves the QTRY waits.
QTEST_GUILESS_MAIN(GroupControlWrapperTest)
#include "GroupControlWrapperTest.moc"
