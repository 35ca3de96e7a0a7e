/*
 * Turns session callbacks into JSON lines on standard output and lets another thread wait for the
 * connection or its end. The callbacks gather their fields and leave the writing to PrintLine. One
 * mutex guards the output, the frame counts and the two state flags; PrintLine locks it itself, so
 * a caller must not hold it. The flags are set and never cleared, so a wait that begins after the
 * event returns at once.
 */
#include "json_event_printer.h"

#include <cstdio>

#include <json/value.h>

#include "utils/string_util.h"

namespace velksdk {

void JsonEventPrinter::PrintLine(const std::string& type,
                                 const std::map<std::string, std::string>& fields) {
  Json::Value line(Json::objectValue);
  line["type"] = type;
  for (const auto& [key, value] : fields) line[key] = value;
  // The whole line, newline included, is built before the lock and written in one call, so lines
  // of different threads do not mix.
  const std::string text = StringUtil::ToJsonString(line) + "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void JsonEventPrinter::onEvent(Session::Event event, const char* data) {
  PrintLine("event", {{"event", EventName(event)}, {"code", std::to_string(event)},
                      {"data", data ? data : ""}});
  // Runs without the mutex, so the hook may print. It also runs before connected_ is set: a waiter
  // released by this event finds the hook finished.
  if (event == Session::STATE_CONNECTED && on_connected_) on_connected_();
  if (event == Session::STATE_CONNECTED || event == Session::STATE_CLOSED) {
    std::lock_guard<std::mutex> lock(mutex_);
    (event == Session::STATE_CLOSED ? closed_ : connected_) = true;
    closed_cv_.notify_all();
  }
}

void JsonEventPrinter::onInstanceEvent(const char* instanceId, Session::Event event, const char* data) {
  PrintLine("instance_event", {{"instance", instanceId ? instanceId : ""},
                               {"event", EventName(event)},
                               {"code", std::to_string(event)},
                               {"data", data ? data : ""}});
}

void JsonEventPrinter::OnFrame(const rtc::VideoFrame& frame, std::string streamId, int index) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The old count is tested: 0 marks a new stream, whose entry the map creates as zero.
    first = frames_[streamId]++ == 0;
  }
  if (first) {
    // The cast undoes the sign of an SSRC carried in an int: -1 prints as 4294967295.
    PrintLine("first_frame", {{"stream", streamId}, {"ssrc", std::to_string(static_cast<uint32_t>(index))},
                              {"width", std::to_string(frame.width())},
                              {"height", std::to_string(frame.height())}});
  }
}

void JsonEventPrinter::PrintFrameCounts() {
  std::map<std::string, std::string> counts;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [stream, n] : frames_) counts["frames." + stream] = std::to_string(n);
  }
  PrintLine("frame_counts", counts);
}

void JsonEventPrinter::WaitConnected(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  closed_cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return connected_ || closed_; });
}

bool JsonEventPrinter::WaitClosed(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return closed_cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return closed_; });
}

}  // namespace velksdk
