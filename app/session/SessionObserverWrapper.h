/*
 * Declares the bridge between the SDK's observer interface and Qt signals. The overrides are the
 * SDK's side and only post; the signals are the side that QML and C++ handlers connect to. Most
 * pairs match one to one, but the plain and per-attempt forms of the first-frame and error
 * callbacks share a signal. QObject has to stay the first base class, as moc requires. A new
 * callback needs an override, a signal and a post that copies its arguments.
 */
#pragma once

#include <QObject>
#include <QString>

#include "corvane/SessionObserver.h"

// QML type `SessionObserver`: each SDK session callback becomes one signal,
// emitted later on this object's thread in callback order (also when the SDK
// calls on that thread), with the SDK's strings copied before the call returns.
class SessionObserverWrapper : public QObject, public corvane::SessionObserver {
  Q_OBJECT

 public:
  // A parent may delete the wrapper while posts are pending, and those are then dropped. The SDK
  // must have let go of its pointer before that, since a callback on a deleted object is not
  // caught.
  explicit SessionObserverWrapper(QObject* parent = nullptr) : QObject(parent) {}

  void onWSStatus(const std::string& status) override;
  void onConnected() override;
  void onDisconnected() override;
  void onClose() override;
  void onScreenChange(int width, int height, int rotation) override;
  void onClipboardMessage(const std::string& text) override;
  void onFirstVideoFrame() override;
  void onFirstVideoFrameForAttempt(const std::string& eventUid, int streamType) override;
  void onNetworkQuality(const std::string& statsJson) override;
  void onIdleTimeout() override;
  void onError(int error, const std::string& msg) override;
  void onErrorForAttempt(int error, const std::string& msg, const std::string& eventUid, int streamType) override;
  void onRoomError(int error) override;
  void onCameraChanged(bool isFront, bool isOpen) override;
  void onMicrophoneChanged(bool isOpen) override;
  void onInjectVideoStreamResult(const std::string& action, bool result, int code, const std::string& msg) override;
  void onInjectVideoStats(const std::string& path) override;
  void onVideoCaptureResult(int code, const std::string& msg) override;
  void onAudioCaptureResult(int code, const std::string& msg) override;
  void onImeInputState(bool isOpen, int option) override;
  void onTokenWillExpire() override;
  void onAdbCommandResult(const std::string& result) override;

 signals:
  void wsStatusChanged(const QString& status);
  void connected();
  void disconnected();
  void closed();
  void screenChanged(int width, int height, int rotation);
  void clipboardMessageReceived(const QString& text);
  // eventUid is empty and streamType is 0 when the frame came through onFirstVideoFrame, which
  // names no attempt.
  void firstVideoFrameReceived(const QString& eventUid, int streamType);
  void networkQualityChanged(const QString& statsJson);
  void idleTimeout();
  // Filled from onErrorForAttempt, or from onError with an empty eventUid and streamType 0.
  void errorOccurred(int error, const QString& msg, const QString& eventUid, int streamType);
  void roomErrorOccurred(int error);
  void cameraChanged(bool isFront, bool isOpen);
  void microphoneChanged(bool isOpen);
  void injectVideoStreamResult(const QString& action, bool result, int code, const QString& msg);
  void injectVideoStats(const QString& path);
  void videoCaptureResult(int code, const QString& msg);
  void audioCaptureResult(int code, const QString& msg);
  void imeInputState(bool isOpen, int option);
  void tokenWillExpire();
  void adbCommandResult(const QString& result);
};
