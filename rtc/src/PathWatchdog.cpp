/*
 * Measures how long the ICE transport has delivered nothing and turns that silence into a verdict
 * which overrides the states webrtcbin reports. Pad probes on the nicesrc elements store arrival
 * times in a shared Clock, while a delayed task that reposts itself compares the stored time with
 * the two timeouts. When the verdict differs from the last one it calls the change callback, and
 * the owner is then meant to pass its fresh states through adjust. Nothing ticks until adjust
 * first sees a connected path.
 */
#include "PathWatchdog.h"

#include <gst/gst.h>

#include <algorithm>
#include <chrono>

#include "ElementFactory.h"
#include "rtc/TaskThread.h"

namespace rtc {

// Shared by the watchdog, the signal handler and the probes, so a probe that still runs after the
// watchdog is gone writes to live memory. Relaxed order is enough because the number guards no
// other data.
struct PathWatchdog::Clock {
  std::atomic<int64_t> lastReceivedMs{0};
  static int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void stamp() { lastReceivedMs.store(nowMs(), std::memory_order_relaxed); }
};

namespace {

using ClockRef = std::shared_ptr<PathWatchdog::Clock>;

// On a streaming thread: one store, nothing else.
GstPadProbeReturn onReceived(GstPad*, GstPadProbeInfo*, gpointer data) {
  (*static_cast<ClockRef*>(data))->stamp();
  return GST_PAD_PROBE_OK;
}

void deleteClock(gpointer data) { delete static_cast<ClockRef*>(data); }
void deleteClockClosure(gpointer data, GClosure*) { deleteClock(data); }

void stampOn(GstElement* element, const ClockRef& clock) {
  // A bin's element may be seen again when it is added on its own.
  if (!madeBy(element, "nicesrc") || g_object_get_data(G_OBJECT(element), "rtc-path-watch")) return;
  // The mark is what keeps a second sighting of the same element from adding a second probe.
  g_object_set_data(G_OBJECT(element), "rtc-path-watch", GINT_TO_POINTER(1));
  GstPad* pad = gst_element_get_static_pad(element, "src");
  if (!pad) return;
  // A pad pushes buffers singly or as a list, and each kind has its own probe type, so both are
  // asked for. The probe gets its own heap copy of the reference, which deleteClock frees along
  // with the probe.
  gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onReceived,
                    new ClockRef(clock), deleteClock);
  gst_object_unref(pad);
}

// Every packet the ICE transport hands up (DTLS, SRTP, SCTP) leaves a
// nicesrc. webrtcbin fills a transport's bin before adding it, so a bin
// added is searched too.
void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
  const ClockRef& clock = *static_cast<ClockRef*>(data);
  if (!GST_IS_BIN(element)) return stampOn(element, clock);
  GstIterator* children = gst_bin_iterate_recurse(GST_BIN(element));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
    stampOn(GST_ELEMENT(g_value_get_object(&item)), clock);
    // Drops the reference the iterator put in the value, so the next round can fill it again.
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(children);
}

}  // namespace

std::shared_ptr<PathWatchdog> PathWatchdog::watch(GstElement* pipeline, std::shared_ptr<TaskThread> thread,
                                                  int receivingTimeoutMs, int inactiveTimeoutMs,
                                                  std::function<void()> changed) {
  // A negative timeout counts as 0, which is off.
  if (receivingTimeoutMs <= 0 && inactiveTimeoutMs <= 0) return nullptr;
  auto clock = std::make_shared<Clock>();
  g_signal_connect_data(pipeline, "deep-element-added", G_CALLBACK(onElementAdded), new ClockRef(clock),
                        deleteClockClosure, GConnectFlags(0));
  return std::shared_ptr<PathWatchdog>(new PathWatchdog(std::move(thread), std::move(clock),
                                                        std::max(0, receivingTimeoutMs),
                                                        std::max(0, inactiveTimeoutMs), std::move(changed)));
}

PathWatchdog::PathWatchdog(std::shared_ptr<TaskThread> thread, std::shared_ptr<Clock> clock, int receivingTimeoutMs,
                           int inactiveTimeoutMs, std::function<void()> changed)
    : thread_(std::move(thread)),
      clock_(std::move(clock)),
      receivingTimeoutMs_(receivingTimeoutMs),
      inactiveTimeoutMs_(inactiveTimeoutMs),
      changed_(std::move(changed)) {
  // With one timeout off, the larger value is the one that is on: 2500 and 0 give 2500, and so a
  // tick of 2500 / 15 = 166 ms.
  int shortest = receivingTimeoutMs_ > 0 && inactiveTimeoutMs_ > 0 ? std::min(receivingTimeoutMs_, inactiveTimeoutMs_)
                                                                   : std::max(receivingTimeoutMs_, inactiveTimeoutMs_);
  // Fine enough that a verdict comes at most a fifteenth late.
  tickMs_ = std::clamp(shortest / 15, 50, 1000);
}

void PathWatchdog::adjust(IceConnectionState& ice, PeerConnectionState& connection) {
  const bool up = ice == IceConnectionState::kConnected || ice == IceConnectionState::kCompleted;
  if (up && !armed_ && !stopped_ && verdict_ != Verdict::kDead) {
    // Silence before the path came up does not count.
    armed_ = true;
    clock_->stamp();
    scheduleTick();
  }
  // A closed connection keeps its own states, even after a dead verdict.
  if (ice == IceConnectionState::kClosed) return;
  if (verdict_ == Verdict::kDead) {
    ice = IceConnectionState::kFailed;
    connection = PeerConnectionState::kFailed;
  } else if (verdict_ == Verdict::kSilent && up) {
    ice = IceConnectionState::kDisconnected;
    // Lowered from connected alone, so a state such as connecting or failed passes through as
    // webrtcbin gave it.
    if (connection == PeerConnectionState::kConnected) connection = PeerConnectionState::kDisconnected;
  }
}

void PathWatchdog::stop() { stopped_ = true; }

PathWatchdog::Verdict PathWatchdog::judge(int64_t silentMs) const {
  // The longer silence is tested first: with timeouts of 2500 and 30000, 31000 ms is dead and 3000
  // ms is silent.
  if (inactiveTimeoutMs_ > 0 && silentMs >= inactiveTimeoutMs_) return Verdict::kDead;
  if (receivingTimeoutMs_ > 0 && silentMs >= receivingTimeoutMs_) return Verdict::kSilent;
  return Verdict::kAlive;
}

void PathWatchdog::scheduleTick() {
  // The weak reference lets a pending tick outlive the watchdog without keeping it alive; the
  // chain of ticks then ends by itself.
  thread_->postDelayed(
      [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->tick();
      },
      tickMs_);
}

void PathWatchdog::tick() {
  if (stopped_) return;
  Verdict now = judge(Clock::nowMs() - clock_->lastReceivedMs.load(std::memory_order_relaxed));
  if (now != verdict_) {
    // Stored before the callback, which leads back into adjust and must find the new verdict
    // there.
    verdict_ = now;
    if (changed_) changed_();
  }
  // A dead verdict ends the ticks and adjust does not arm again after it, which is why failed is
  // final.
  if (verdict_ != Verdict::kDead) scheduleTick();
}

}  // namespace rtc
