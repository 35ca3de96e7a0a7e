#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace velksdk {

// The periodic Heartbeat of the accelerator WebSocket. Runs on the I/O thread;
// its owner must outlive the I/O loop.
class WebSocketHeartbeat {
 public:
  // Called at each period; false ends the chain.
  using Beat = std::function<bool()>;

  explicit WebSocketHeartbeat(boost::asio::io_context& io);

  // Replaces a running chain.
  void Start(int intervalMs, Beat beat);
  void Stop();

 private:
  void Schedule(const std::shared_ptr<std::atomic<bool>>& generation);

  boost::asio::steady_timer timer_;
  // True while its chain is the current one; a handler of an older chain does nothing.
  std::shared_ptr<std::atomic<bool>> generation_;
  int interval_ms_ = 0;
  Beat beat_;
};

}  // namespace velksdk
