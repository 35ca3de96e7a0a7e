/*
 * Puts the SDK's group control within reach of QML: texts go down as UTF-8, state is read back on
 * demand, and change signals tell bindings to ask again. What is tracked here is the master
 * window, as a guarded pointer and a connection to its destroyed signal, so that a closing window
 * gives the role up. SDK state callbacks are posted to this object and raise all three change
 * signals there; for stream types other than 4, the start, stop, pause and resume methods raise
 * the sync signals themselves.
 */
#include "GroupControlWrapper.h"

#include "UiPost.h"

#include <corvane/GroupControl.h>

namespace {

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

GroupControlWrapper::GroupControlWrapper(QObject* parent)
    : GroupControlWrapper(corvane::GroupControl::instance(), parent) {}

GroupControlWrapper::GroupControlWrapper(corvane::GroupControl* sdk, QObject* parent) : QObject(parent), sdk_(sdk) {
  installStateCallback();
}

// The empty callback first: once it is in, no SDK thread can reach this object.
GroupControlWrapper::~GroupControlWrapper() {
  destroy();
  QObject::disconnect(masterConnection_);
}

void GroupControlWrapper::installStateCallback() {
  sdk_->setEventSyncStateCallback([this] {
    // The callback carries no word of what changed, so all three signals go out and the bindings
    // read everything again.
    postTo(this, [this] {
      emit eventSyncMasterChanged();
      emit eventSyncChanged();
      emit eventSyncPausedChanged();
    });
  });
}

// QML may call this and the destructor runs it again, so the SDK can see both calls twice. Only
// the constructor installs the callback: after a call from QML, changes on the SDK's side are no
// longer signalled.
void GroupControlWrapper::destroy() {
  sdk_->setEventSyncStateCallback({});
  sdk_->destory();
}

// A key missing from the map arrives as an empty text, 0 or false. Resolution, fps and bitrate
// come from the nested "level" map and keep the values of a fresh configuration when there is
// none.
corvane::BatchPhoneConfig GroupControlWrapper::configFromMap(const QVariantMap& config) {
  corvane::BatchPhoneConfig out;
  out.token = utf8(config.value("token").toString());
  out.userId = utf8(config.value("userId").toString());
  out.uuid = utf8(config.value("uuid").toString());
  out.expireTime = config.value("expireTime").toInt();
  out.pushPublicStream = config.value("pushPublicStream").toBool();
  out.streamType = config.value("streamType").toInt();
  const QVariant level = config.value("level");
  if (level.canConvert<QVariantMap>()) {
    const QVariantMap ids = level.toMap();
    out.resolution = ids.value("resolution").toInt();
    out.fps = ids.value("fps").toInt();
    out.bitrate = ids.value("bitrate").toInt();
  }
  const QVariant pads = config.value("podIdList");
  if (pads.canConvert<QVariantList>())
    for (const QVariant& pad : pads.toList()) out.podIdList.push_back(utf8(pad.toString()));
  return out;
}

// ---- state read from the SDK ----

int GroupControlWrapper::streamType() const { return sdk_->streamType.load(); }
bool GroupControlWrapper::eventSyncReady() const { return sdk_->vornReady.load(); }
bool GroupControlWrapper::groupInputReleased() const { return sdk_->vornAdmissionComplete.load(); }
bool GroupControlWrapper::groupTimedOut() const { return sdk_->vornAdmissionWindowClosed.load(); }
// Held at 0 from below, since a count of -1 would turn into 4294967295 as an unsigned number.
uint GroupControlWrapper::groupReadyCount() const { return static_cast<uint>(qMax(0, sdk_->vornReceivers.load())); }
uint GroupControlWrapper::groupExpectedCount() const {
  return static_cast<uint>(qMax(0, sdk_->vornExpectedMembers.load()));
}

QStringList GroupControlWrapper::groupMissingMembers() const {
  QStringList members;
  for (const auto& pad : sdk_->vornMissingMembers()) members << QString::fromStdString(pad);
  return members;
}

bool GroupControlWrapper::isEventSync() const { return sdk_->isEventSync(); }
bool GroupControlWrapper::isEventSyncPaused() const { return sdk_->isEventSyncPaused(); }
bool GroupControlWrapper::isEventSyncMaster(const QString& podId) const { return sdk_->isEventSyncMaster(utf8(podId)); }
bool GroupControlWrapper::isEventSyncMasterEmpty() const { return sdk_->isEventSyncMasterEmpty(); }

// ---- start, stop, pause, resume ----

// Stream type 4 reports through the SDK's callback; the others through these.
void GroupControlWrapper::emitStateUnlessType4(bool withState) {
  if (sdk_->streamType.load() == 4) return;
  // Pause and resume pass false, which announces the paused flag alone.
  if (withState) emit eventSyncChanged();
  emit eventSyncPausedChanged();
}

void GroupControlWrapper::startEventSync(const QVariantMap& config) {
  sdk_->startEventSync(configFromMap(config));
  emitStateUnlessType4(true);
}

// The window is let go before any signal, so a binding that reads eventSyncMasterWindow on
// eventSyncMasterChanged already gets null.
void GroupControlWrapper::stopEventSync() {
  sdk_->stopEventSync();
  unbindMasterWindow();
  emit eventSyncMasterChanged();
  emitStateUnlessType4(true);
}

void GroupControlWrapper::pauseEventSync() {
  sdk_->pauseEventSync();
  emitStateUnlessType4(false);
}

void GroupControlWrapper::resumeEventSync() {
  sdk_->resumeEventSync();
  emitStateUnlessType4(false);
}

// ---- the master window ----

void GroupControlWrapper::unbindMasterWindow() {
  // The connection has to go together with the pointer: left in place, the end of an earlier
  // window would take the role from a later one.
  QObject::disconnect(masterConnection_);
  masterConnection_ = {};
  masterWindow_ = nullptr;
}

// Takes the master role for a pad, or gives it up when podId is empty. Taking it needs a running
// sync and a window not marked isDestroying; giving it up skips these tests, so it still works
// after the sync has stopped.
void GroupControlWrapper::setEventSyncMaster(const QString& podId, QObject* window) {
  if (!podId.isEmpty() &&
      (window == nullptr || !sdk_->isEventSync() || window->property("isDestroying").toBool()))
    return;
  // The SDK is asked before anything changes here, so a refused pad leaves the former window bound
  // and raises no signal.
  const std::string pad = utf8(podId);
  sdk_->setEventSyncMaster(pad);
  if (!podId.isEmpty() && !sdk_->isEventSyncMaster(pad)) return;  // refused by the SDK
  unbindMasterWindow();
  if (!podId.isEmpty()) {
    masterWindow_ = window;
    masterConnection_ =
        connect(window, &QObject::destroyed, this, [this] { setEventSyncMaster(QString(), nullptr); });
  }
  emit eventSyncMasterChanged();
}

bool GroupControlWrapper::releaseEventSyncMaster(QObject* window) {
  // Null is turned away first because it would equal an empty masterWindow_ and pass for the
  // holder.
  if (window == nullptr || window != masterWindow_.data()) return false;
  setEventSyncMaster(QString(), nullptr);
  return true;
}

// ---- the Vorn group's master (stream type 4) ----

namespace {

std::vector<std::string> padList(const QVariantList& pads) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(pads.size()));
  for (const QVariant& pad : pads) out.push_back(utf8(pad.toString()));
  return out;
}

}  // namespace

// Only the window that holds the master role can drop a follower; a call from another one is
// ignored.
void GroupControlWrapper::removeGroupFollower(const QString& master, const QString& pad, QObject* window) {
  if (window == nullptr || window != masterWindow_.data()) return;
  sdk_->removeVornFollower(utf8(master), utf8(pad));
}

// Binds the window before the SDK is told and does not wait for its answer. No signal is raised
// here, as this stream type reports through the state callback. A null window leaves no window
// bound, yet the SDK still switches.
void GroupControlWrapper::switchGroupMaster(const QString& podId, const QVariantList& slavePods, QObject* window) {
  if (window != nullptr && window->property("isDestroying").toBool()) return;
  unbindMasterWindow();
  masterWindow_ = window;
  if (window != nullptr) {
    // The pads are copied because the lambda runs when the window is already going. It passes null
    // as the window: Qt clears each QPointer before it emits destroyed, so the holder test in
    // exitGroupMaster could not match any more.
    const QVariantList atBind = slavePods;
    masterConnection_ =
        connect(window, &QObject::destroyed, this, [this, atBind] { exitGroupMaster(atBind, nullptr); });
  }
  sdk_->switchEventSyncMaster(utf8(podId), padList(slavePods));
}

void GroupControlWrapper::exitGroupMaster(const QVariantList& slavePods, QObject* window) {
  // A window given here must be the holder, while null exits without that test.
  if (window != nullptr && window != masterWindow_.data()) return;
  unbindMasterWindow();
  sdk_->exitEventSyncMaster(padList(slavePods));
}

// ---- passed through ----

void GroupControlWrapper::sendInputText(const QString& podId, const QString& content) {
  sdk_->sendInputText(utf8(podId), utf8(content));
}

void GroupControlWrapper::startVideoCapture(int cameraId) { sdk_->startVideoCapture(cameraId); }
void GroupControlWrapper::stopVideoCapture() { sdk_->stopVideoCapture(); }
int GroupControlWrapper::getCameraCount() { return sdk_->getCameraCount(); }

QVariantMap GroupControlWrapper::getCameraInfo(int idx) {
  std::string name;
  std::string id;
  if (!sdk_->getCameraInfo(idx, name, id)) return {};
  return {{"deviceName", QString::fromStdString(name)}, {"deviceId", QString::fromStdString(id)}};
}

void GroupControlWrapper::createAndJoinGroupControlRoom(const QString& appId, const QString& roomId,
                                                        const QString& roomToken, const QString& userId) {
  sdk_->createAndJoinGroupControlRoom(utf8(appId), utf8(roomId), utf8(roomToken), utf8(userId));
}

void GroupControlWrapper::sendRoomMessage(const QString& msg) { sdk_->sendRoomMessage(utf8(msg)); }

void GroupControlWrapper::sendUserMessage(const QString& userId, const QString& msg) {
  sdk_->sendUserMessage(utf8(userId), utf8(msg));
}
