/*
 * Repeats a callback on an Asio timer: each expiry runs the beat and, if it returned true, arms
 * the next wait, so the period counts from the end of a beat.
 */
#include "core/network/websocket_heartbeat.h"

#include <chrono>

namespace velksdk {

WebSocketHeartbeat::WebSocketHeartbeat(boost::asio::io_context& io) : timer_(io) {}

void WebSocketHeartbeat::Start(int intervalMs, Beat beat) {
  Stop();
  interval_ms_ = intervalMs;
  beat_ = std::move(beat);
  generation_ = std::make_shared<std::atomic<bool>>(true);
  Schedule(generation_);
}

void WebSocketHeartbeat::Stop() {
  // cancel() cannot recall a handler already queued with success, so the flag that handler
  // captured is cleared too.
  if (generation_) *generation_ = false;
  generation_.reset();
  timer_.cancel();
}

void WebSocketHeartbeat::Schedule(const std::shared_ptr<std::atomic<bool>>& generation) {
  timer_.expires_after(std::chrono::milliseconds(interval_ms_));
  timer_.async_wait([this, generation](const boost::system::error_code& ec) {
    if (ec || !*generation) return;
    if (beat_ && beat_()) Schedule(generation);
  });
}

}  // namespace velksdk
