/*
 * Turns SDK callbacks into queued signal emissions. Each callback copies its arguments into a
 * lambda and hands it to postTo, which runs it later on this object's thread, where the strings
 * are decoded and the signal is emitted. The callbacks touch no members and need no lock.
 * Capturing a bare this is enough, because postTo skips the lambda once the object is gone.
 */
#include "SessionObserverWrapper.h"

#include <QByteArray>

#include "UiPost.h"

namespace {

// Makes a deep copy by length, so embedded zero bytes survive and nothing points into the SDK's
// string after the callback returns.
QByteArray bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// Runs inside the posted lambdas; invalid UTF-8 becomes replacement characters instead of failing.
QString text(const QByteArray& utf8) { return QString::fromUtf8(utf8); }

}  // namespace

void SessionObserverWrapper::onWSStatus(const std::string& status) {
  // The capture's initializer runs now, on the calling thread, while status is still valid;
  // text(s) runs later, at the emit.
  postTo(this, [this, s = bytes(status)] { emit wsStatusChanged(text(s)); });
}

void SessionObserverWrapper::onConnected() {
  postTo(this, [this] { emit connected(); });
}

void SessionObserverWrapper::onDisconnected() {
  postTo(this, [this] { emit disconnected(); });
}

void SessionObserverWrapper::onClose() {
  postTo(this, [this] { emit closed(); });
}

void SessionObserverWrapper::onScreenChange(int width, int height, int rotation) {
  postTo(this, [this, width, height, rotation] { emit screenChanged(width, height, rotation); });
}

// A parameter named text, as in the header, would hide the helper text() that the lambda calls.
void SessionObserverWrapper::onClipboardMessage(const std::string& message) {
  postTo(this, [this, s = bytes(message)] { emit clipboardMessageReceived(text(s)); });
}

// Shares its signal with the per-attempt form below; with no attempt to name, it sends a null uid
// and stream type 0.
void SessionObserverWrapper::onFirstVideoFrame() {
  postTo(this, [this] { emit firstVideoFrameReceived(QString(), 0); });
}

void SessionObserverWrapper::onFirstVideoFrameForAttempt(const std::string& eventUid, int streamType) {
  postTo(this, [this, uid = bytes(eventUid), streamType] { emit firstVideoFrameReceived(text(uid), streamType); });
}

void SessionObserverWrapper::onNetworkQuality(const std::string& statsJson) {
  postTo(this, [this, s = bytes(statsJson)] { emit networkQualityChanged(text(s)); });
}

void SessionObserverWrapper::onIdleTimeout() {
  postTo(this, [this] { emit idleTimeout(); });
}

// Sends the same signal as onErrorForAttempt, with a null uid and stream type 0 in place of the
// attempt's values.
void SessionObserverWrapper::onError(int error, const std::string& msg) {
  postTo(this, [this, error, m = bytes(msg)] { emit errorOccurred(error, text(m), QString(), 0); });
}

void SessionObserverWrapper::onErrorForAttempt(int error, const std::string& msg, const std::string& eventUid,
                                               int streamType) {
  postTo(this, [this, error, m = bytes(msg), uid = bytes(eventUid), streamType] {
    emit errorOccurred(error, text(m), text(uid), streamType);
  });
}

void SessionObserverWrapper::onRoomError(int error) {
  postTo(this, [this, error] { emit roomErrorOccurred(error); });
}

void SessionObserverWrapper::onCameraChanged(bool isFront, bool isOpen) {
  postTo(this, [this, isFront, isOpen] { emit cameraChanged(isFront, isOpen); });
}

void SessionObserverWrapper::onMicrophoneChanged(bool isOpen) {
  postTo(this, [this, isOpen] { emit microphoneChanged(isOpen); });
}

void SessionObserverWrapper::onInjectVideoStreamResult(const std::string& action, bool result, int code,
                                                       const std::string& msg) {
  // Both strings are copied before the post; the flag and the code are captured by value.
  postTo(this, [this, a = bytes(action), result, code, m = bytes(msg)] {
    emit injectVideoStreamResult(text(a), result, code, text(m));
  });
}

void SessionObserverWrapper::onInjectVideoStats(const std::string& path) {
  postTo(this, [this, p = bytes(path)] { emit injectVideoStats(text(p)); });
}

void SessionObserverWrapper::onVideoCaptureResult(int code, const std::string& msg) {
  postTo(this, [this, code, m = bytes(msg)] { emit videoCaptureResult(code, text(m)); });
}

void SessionObserverWrapper::onAudioCaptureResult(int code, const std::string& msg) {
  postTo(this, [this, code, m = bytes(msg)] { emit audioCaptureResult(code, text(m)); });
}

void SessionObserverWrapper::onImeInputState(bool isOpen, int option) {
  postTo(this, [this, isOpen, option] { emit imeInputState(isOpen, option); });
}

void SessionObserverWrapper::onTokenWillExpire() {
  postTo(this, [this] { emit tokenWillExpire(); });
}

void SessionObserverWrapper::onAdbCommandResult(const std::string& result) {
  postTo(this, [this, r = bytes(result)] { emit adbCommandResult(text(r)); });
}
