/*
 * Declares the QML face of the group control: state as properties, commands as invokable methods.
 * Most properties share eventSyncChanged, so one emission refreshes stream type, readiness and
 * member counts together. The master role is taken either with setEventSyncMaster or, for a stream
 * type 4 group, with switchGroupMaster; both use the same window and connection, so binding
 * through one replaces what the other bound.
 */
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace corvane {
// Declared only by name, which keeps the SDK's header out of the files that include this one.
class GroupControl;
struct BatchPhoneConfig;
}  // namespace corvane

// Event sync of several phones for QML (root-context `groupControl`, QML type
// `GroupControl`). Keeps only which window holds the master role; every other
// answer is read from the SDK's group control when asked. The SDK's state
// notifications arrive on its threads and are re-emitted on this object's.
class GroupControlWrapper : public QObject {
  Q_OBJECT
  Q_PROPERTY(int streamType READ streamType NOTIFY eventSyncChanged)
  Q_PROPERTY(bool eventSync READ isEventSync NOTIFY eventSyncChanged)
  Q_PROPERTY(bool eventSyncPaused READ isEventSyncPaused NOTIFY eventSyncPausedChanged)
  Q_PROPERTY(bool eventSyncReady READ eventSyncReady NOTIFY eventSyncChanged)
  Q_PROPERTY(bool groupInputReleased READ groupInputReleased NOTIFY eventSyncChanged)
  Q_PROPERTY(bool groupTimedOut READ groupTimedOut NOTIFY eventSyncChanged)
  Q_PROPERTY(QStringList groupMissingMembers READ groupMissingMembers NOTIFY eventSyncChanged)
  Q_PROPERTY(uint groupReadyCount READ groupReadyCount NOTIFY eventSyncChanged)
  Q_PROPERTY(uint groupExpectedCount READ groupExpectedCount NOTIFY eventSyncChanged)
  Q_PROPERTY(QObject* eventSyncMasterWindow READ eventSyncMasterWindow NOTIFY eventSyncMasterChanged)

 public:
  explicit GroupControlWrapper(QObject* parent = nullptr);
  // Tests hand in a group control of their own.
  explicit GroupControlWrapper(corvane::GroupControl* sdk, QObject* parent = nullptr);
  // Ends the SDK's group control as well, through destroy().
  ~GroupControlWrapper() override;

  // The start map of QML as the SDK's configuration.
  static corvane::BatchPhoneConfig configFromMap(const QVariantMap& config);

  int streamType() const;
  bool eventSyncReady() const;
  bool groupInputReleased() const;
  bool groupTimedOut() const;
  QStringList groupMissingMembers() const;
  uint groupReadyCount() const;
  uint groupExpectedCount() const;
  // Turns null by itself once the window is deleted.
  QObject* eventSyncMasterWindow() const { return masterWindow_.data(); }

  Q_INVOKABLE void destroy();
  Q_INVOKABLE void startEventSync(const QVariantMap& config);
  Q_INVOKABLE void stopEventSync();
  Q_INVOKABLE void pauseEventSync();
  Q_INVOKABLE void resumeEventSync();
  Q_INVOKABLE bool isEventSync() const;
  Q_INVOKABLE bool isEventSyncPaused() const;
  // The default null window suits only an empty podId, which clears the master; with a pad named,
  // a null window makes the call do nothing.
  Q_INVOKABLE void setEventSyncMaster(const QString& podId, QObject* window = nullptr);
  // Returns true only if the given window held the role and it was given up.
  Q_INVOKABLE bool releaseEventSyncMaster(QObject* window);
  Q_INVOKABLE void removeGroupFollower(const QString& master, const QString& pad, QObject* window);
  Q_INVOKABLE void switchGroupMaster(const QString& podId, const QVariantList& slavePods, QObject* window = nullptr);
  // slavePods is handed to the SDK as given; it is not compared with the list of the earlier
  // switch.
  Q_INVOKABLE void exitGroupMaster(const QVariantList& slavePods, QObject* window = nullptr);
  Q_INVOKABLE bool isEventSyncMaster(const QString& podId) const;
  Q_INVOKABLE bool isEventSyncMasterEmpty() const;
  Q_INVOKABLE void sendInputText(const QString& podId, const QString& content);
  Q_INVOKABLE void startVideoCapture(int cameraId);
  Q_INVOKABLE void stopVideoCapture();
  Q_INVOKABLE int getCameraCount();
  // Gives deviceName and deviceId, or an empty map if the SDK's lookup fails.
  Q_INVOKABLE QVariantMap getCameraInfo(int idx);
  Q_INVOKABLE void createAndJoinGroupControlRoom(const QString& appId, const QString& roomId, const QString& roomToken,
                                                 const QString& userId);
  Q_INVOKABLE void sendRoomMessage(const QString& msg);
  Q_INVOKABLE void sendUserMessage(const QString& userId, const QString& msg);

 signals:
  // Declared for QML; nothing emits them.
  void userJoined(QString userId);
  void userLeave(QString userId);
  void roomMessage(QString userId, QString message);
  void userMessage(QString userId, QString message);
  void userPublishStream(QString userId);
  void networkQualityChanged(QString statsJson);
  void videoCaptureResult(int code, QString msg);
  void audioCaptureResult(int code, QString msg);
  void websocketOpened();
  void websocketMessage(QString msg);
  void websocketClosed();
  void websocketFailed();

  // Notifies more than the eventSync property: stream type, readiness, timeout, missing members
  // and both counts hang on it too.
  void eventSyncChanged();
  void eventSyncPausedChanged();
  void eventSyncMasterChanged();

 private:
  void installStateCallback();
  // withState adds eventSyncChanged to the paused signal.
  void emitStateUnlessType4(bool withState);
  void unbindMasterWindow();

  // Not deleted here, so it has to outlive this object, whose destructor still calls it.
  corvane::GroupControl* sdk_;
  QPointer<QObject> masterWindow_;
  // Kept so that exactly this link can be cut when the role moves or ends.
  QMetaObject::Connection masterConnection_;
};
