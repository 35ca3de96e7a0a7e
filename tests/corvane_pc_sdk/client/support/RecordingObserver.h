/*
 * Turns each observer callback into a line of text, the callback's name followed by its arguments,
 * and keeps the lines in order of arrival. Callbacks may come on one thread while the test waits
 * on another: add() appends under the mutex and wakes the waiters, which then search the whole
 * list again. Nothing is removed from the list, so a wait is also met by an event recorded before
 * it began.
 */
#pragma once

#include "corvane/SessionObserver.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::fakes {

// The program's observer for tests: every callback as one line of text.
class RecordingObserver : public SessionObserver {
 public:
  void onWSStatus(const std::string& status) override { add("onWSStatus " + status); }
  void onConnected() override { add("onConnected"); }
  void onDisconnected() override { add("onDisconnected"); }
  void onClose() override { add("onClose"); }
  void onScreenChange(int w, int h, int r) override {
    add("onScreenChange " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(r));
  }
  void onClipboardMessage(const std::string& text) override { add("onClipboardMessage " + text); }
  void onFirstVideoFrame() override { add("onFirstVideoFrame"); }
  // Attempt "attempt-y" with stream type 3 gives "onFirstVideoFrameForAttempt attempt-y 3".
  void onFirstVideoFrameForAttempt(const std::string& eventUid, int streamType) override {
    add("onFirstVideoFrameForAttempt " + eventUid + " " + std::to_string(streamType));
  }
  void onNetworkQuality(const std::string& stats) override { add("onNetworkQuality " + stats); }
  void onIdleTimeout() override { add("onIdleTimeout"); }
  void onError(int error, const std::string& msg) override { add("onError " + std::to_string(error) + " " + msg); }
  void onErrorForAttempt(int error, const std::string& msg, const std::string& eventUid, int type) override {
    add("onErrorForAttempt " + std::to_string(error) + " " + msg + " " + eventUid + " " + std::to_string(type));
  }
  void onRoomError(int error) override { add("onRoomError " + std::to_string(error)); }
  void onCameraChanged(bool front, bool open) override {
    // The two flags stand together without a space: front and closed is "onCameraChanged 10", back
    // and open is "onCameraChanged 01".
    add(std::string("onCameraChanged ") + (front ? "1" : "0") + (open ? "1" : "0"));
  }
  void onMicrophoneChanged(bool open) override { add(std::string("onMicrophoneChanged ") + (open ? "1" : "0")); }
  // The result is written as 1 or 0 before the code, so action "start", true, 0 and "ok" give
  // "onInjectVideoStreamResult start 1 0 ok".
  void onInjectVideoStreamResult(const std::string& action, bool result, int code, const std::string& msg) override {
    add("onInjectVideoStreamResult " + action + " " + (result ? "1" : "0") + " " + std::to_string(code) + " " + msg);
  }
  void onInjectVideoStats(const std::string& path) override { add("onInjectVideoStats " + path); }
  void onVideoCaptureResult(int code, const std::string& msg) override {
    add("onVideoCaptureResult " + std::to_string(code) + " " + msg);
  }
  void onAudioCaptureResult(int code, const std::string& msg) override {
    add("onAudioCaptureResult " + std::to_string(code) + " " + msg);
  }
  void onImeInputState(bool open, int option) override {
    add(std::string("onImeInputState ") + (open ? "1" : "0") + " " + std::to_string(option));
  }
  void onTokenWillExpire() override { add("onTokenWillExpire"); }
  void onAdbCommandResult(const std::string& result) override { add("onAdbCommandResult " + result); }

  // Returns a copy, so the test can walk through it while callbacks go on adding lines.
  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // The whole line must match, arguments included; use waitForPrefix when part of the text isn't
  // known beforehand.
  bool waitFor(const std::string& event, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& e : events_)
        if (e == event) return true;
      return false;
    });
  }
  // Waits for any event that starts with the prefix and returns it ("" on time-out).
  std::string waitForPrefix(const std::string& prefix, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string found;
    // The earliest matching event wins. The prefix "onError" also matches "onErrorForAttempt ...",
    // so add the trailing space, "onError ", to get only the plain callback.
    changed_.wait_for(lock, limit, [&] {
      for (const auto& e : events_)
        if (e.rfind(prefix, 0) == 0) {
          // Copied while the lock is held, since a later push_back may move the strings.
          found = e;
          return true;
        }
      return false;
    });
    return found;
  }

 private:
  void add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    // Wakes every waiter, because each may be looking for a different text.
    changed_.notify_all();
  }
  // Mutable so that the const readers and waits can lock it.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> events_;
};

}  // namespace corvane::fakes
