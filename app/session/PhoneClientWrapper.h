/*
 * Declares the object through which QML runs one phone session, from start with a settings map to
 * stop, which gives up the client for good. Most methods go straight to the client; the fields
 * besides the owned objects track answers that come later, for the camera and the microphone list.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "corvane/PhoneClient.h"

class SdkEngine;
class VideoRenderSinkProxy;

// One phone session attempt as QML drives it. Owns its SDK client and the sink
// proxy that stands between the SDK and the window's video item. Every call is
// a no-op once the client is gone.
class PhoneClientWrapper : public QObject {
  Q_OBJECT

 public:
  // Takes ownership of client; engine serves the shared microphone enumeration.
  PhoneClientWrapper(corvane::PhoneClient* client, SdkEngine* engine, QObject* parent = nullptr);
  // Defined in the source file, where VideoRenderSinkProxy is a complete type; unique_ptr cannot
  // delete a type that is only declared.
  ~PhoneClientWrapper() override;

  // Borrowed: valid until the wrapper is destroyed, also after stop.
  VideoRenderSinkProxy* sinkProxy() const { return sinkProxy_.get(); }
  bool hasClient() const { return phoneClient_ != nullptr; }

  Q_INVOKABLE void start(const QVariantMap& config);
  Q_INVOKABLE void stop();
  Q_INVOKABLE int getStreamType() const;
  Q_INVOKABLE void setVideoSink(QObject* sink);
  Q_INVOKABLE void setSessionObserver(QObject* observer);
  Q_INVOKABLE void sendSwipe(int action, int x, int y, int width, int height, int swipe);
  Q_INVOKABLE void sendKeyCode(int action, int code);
  Q_INVOKABLE void sendKeyCode(int code);
  Q_INVOKABLE void volumeUp();
  Q_INVOKABLE void volumeDown();
  Q_INVOKABLE void sendTouchEvent(int action, int x, int y, int width, int height);
  Q_INVOKABLE void sendMultiEvent(const QString& key, int action, int x, int y, int width, int height);
  Q_INVOKABLE void setVideoLevel(int resolution, int fps, int bitrate);
  Q_INVOKABLE void screenshot(bool local = false);
  Q_INVOKABLE void sendInputText(const QString& text);
  Q_INVOKABLE void sendInputText(const QString& podId, const QString& text);
  Q_INVOKABLE void enableAudio(bool enable);
  Q_INVOKABLE void enableVideo(bool enable);
  Q_INVOKABLE void enableBlow(bool enable);
  Q_INVOKABLE void shake();
  Q_INVOKABLE void startVideoCapture(int cameraId);
  Q_INVOKABLE void stopVideoCapture();
  Q_INVOKABLE QVariantList getVideoDeviceList();
  Q_INVOKABLE QVariantList getAudioDeviceList();
  Q_INVOKABLE void publishStream(int type);
  Q_INVOKABLE void unPublishStream(int type);
  Q_INVOKABLE void sendCommand(const QString& cmd);
  Q_INVOKABLE void startAudioCapture(int microphoneId);
  Q_INVOKABLE void startAudioCaptureByDeviceId(const QString& deviceId);
  Q_INVOKABLE void requestMicrophoneDevices();
  Q_INVOKABLE void stopAudioCapture();
  Q_INVOKABLE void startInjectVideoStream(const QString& file, bool isLoop);
  Q_INVOKABLE void stopInjectVideoStream();
  Q_INVOKABLE void injectVideoStats();
  Q_INVOKABLE void pauseEventSync();
  Q_INVOKABLE void resumeEventSync();

  // The start map as the SDK's start configuration.
  static corvane::PhoneConfig configFromMap(const QVariantMap& config);

 signals:
  // Comes once for each accepted request, and not at all if the client is gone by then.
  void microphoneDevicesReady(const QVariantList& devices);

 private:
  void onCameraPermission(bool granted);

  bool microphoneRequestPending_ = false;
  // The camera to start once permission is answered; -1 means none, which stop and
  // stopVideoCapture set.
  int pendingCameraId_ = -1;
  bool cameraPermissionPending_ = false;
  // Declared before the client so that it is destroyed after it, since the client may hold a plain
  // pointer to the proxy.
  std::unique_ptr<VideoRenderSinkProxy> sinkProxy_;
  std::unique_ptr<corvane::PhoneClient> phoneClient_;
  // Not owned, and may be null: microphone requests are then ignored.
  SdkEngine* engine_;
};
