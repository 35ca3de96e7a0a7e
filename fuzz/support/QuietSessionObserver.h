/*
 * Folds what session callbacks are handed into one running sum, so that each byte of their strings
 * is really read. Callbacks with arguments pass them to one of the two touch overloads, both
 * adding to seen_; callbacks without arguments do nothing. The sum only grows out of the reads and
 * says nothing about which callback ran. seen_ has neither lock nor atomic, so callbacks and
 * seen() must not overlap across threads.
 */
#pragma once

#include <corvane/SessionObserver.h>

#include <cstddef>
#include <string>

namespace orvo::fuzz {

// A session observer that only reads what it is handed, so that a bad string or
// value reaching an observer call shows under the sanitizers.
class QuietSessionObserver : public corvane::SessionObserver {
 public:
  void onWSStatus(const std::string& status) override { touch(status); }
  void onConnected() override {}
  void onDisconnected() override {}
  void onClose() override {}
  void onScreenChange(int width, int height, int rotation) override { touch(width + height + rotation); }
  void onClipboardMessage(const std::string& text) override { touch(text); }
  void onFirstVideoFrame() override {}
  void onNetworkQuality(const std::string& statsJson) override { touch(statsJson); }
  void onIdleTimeout() override {}
  void onError(int error, const std::string& msg) override { touch(msg, error); }
  void onErrorForAttempt(int error, const std::string& msg, const std::string& eventUid, int streamType) override {
    touch(msg, error + streamType);
    touch(eventUid);
  }
  void onRoomError(int error) override { touch(error); }
  void onCameraChanged(bool isFront, bool isOpen) override { touch(isFront + isOpen); }
  void onMicrophoneChanged(bool isOpen) override { touch(isOpen); }
  void onInjectVideoStreamResult(const std::string& action, bool result, int code,
                                 const std::string& content) override {
    touch(action, result + code);
    touch(content);
  }
  void onInjectVideoStats(const std::string& path) override { touch(path); }
  void onVideoCaptureResult(int code, const std::string& msg) override { touch(msg, code); }
  void onAudioCaptureResult(int code, const std::string& msg) override { touch(msg, code); }
  void onImeInputState(bool isOpen, int option) override { touch(isOpen + option); }
  void onTokenWillExpire() override {}
  void onAdbCommandResult(const std::string& result) override { touch(result); }

  size_t seen() const { return seen_; }

 private:
  // The cast to unsigned char keeps bytes from 0x80 up positive: 0xff adds 255, not -1. "AB" with
  // value 3 adds 65 + 66 + 3 = 134; an empty text adds only the value.
  void touch(const std::string& text, long value = 0) {
    for (char c : text) seen_ += static_cast<unsigned char>(c);
    seen_ += static_cast<size_t>(value);
  }
  // A negative value wraps in size_t, which is defined for unsigned sums: -1 lowers seen_ by one.
  void touch(long value) { seen_ += static_cast<size_t>(value); }

  size_t seen_ = 0;
};

}  // namespace orvo::fuzz
