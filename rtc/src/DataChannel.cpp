/*
 * Wraps one webrtcbin data channel and brings its events to a single observer on the signaling
 * thread. Signals are turned into posted tasks that end in stateChanged() or messageArrived(), and
 * the observer is set and cleared on that same thread, so observer_ and held_ need no lock. The
 * count of sent bytes is different: send() updates it on its caller's thread, so it has a mutex.
 * Message contents come from the shared DataChannelWire, which also does the sending.
 */
#include "rtc/DataChannel.h"

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <utility>

#include "DataChannelWire.h"
#include "GstStates.h"
#include "PostLink.h"

namespace rtc {

using Link = PostLink<DataChannel>;

// Signal handlers: they run on GStreamer's threads and only post.
struct DataChannelSignals {
static void onStateSignal(GstWebRTCDataChannel*, gpointer data) {
  static_cast<Link*>(data)->post([](DataChannel& channel) { channel.stateChanged(); });
}

static void onNotifyState(GObject*, GParamSpec*, gpointer data) { onStateSignal(nullptr, data); }

// Message handlers take the whole message the wire saw in place of what
// webrtcbin passes (text cut at a NUL, empty kinds swapped).
struct MessageLink {
  Link link;
  std::shared_ptr<DataChannelWire> wire;
  static void destroy(gpointer data, GClosure*) { delete static_cast<MessageLink*>(data); }
};

static void deliver(GstWebRTCDataChannel* channel, MessageLink* message, DataBuffer fallback) {
  gint stream = -1;
  g_object_get(channel, "id", &stream, nullptr);
  auto due = message->wire->takeArrived(stream);
  // No value means the wire has nothing recorded for this stream, so the signal's own content is
  // used. An empty list is another case: an earlier message is still incomplete, nothing is posted
  // now, and a later signal brings out what waits.
  std::vector<DataBuffer> buffers = due ? std::move(*due) : std::vector<DataBuffer>{std::move(fallback)};
  for (DataBuffer& buffer : buffers)
    message->link.post([buffer = std::move(buffer)](DataChannel& target) { target.messageArrived(buffer); });
}

static void onString(GstWebRTCDataChannel* channel, gchar* text, gpointer data) {
  deliver(channel, static_cast<MessageLink*>(data), DataBuffer{text ? text : "", false});
}

static void onData(GstWebRTCDataChannel* channel, GBytes* bytes, gpointer data) {
  gsize size = 0;
  const char* raw = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
  deliver(channel, static_cast<MessageLink*>(data), DataBuffer{raw ? std::string(raw, size) : std::string(), true});
}

template <class Handler, class Data>
static void connect(GstWebRTCDataChannel* channel, const char* signal, Handler handler, Data* data) {
  // The closure owns data: destroy runs when the handler is disconnected, so nothing else may
  // delete a link once it is connected.
  g_signal_connect_data(channel, signal, G_CALLBACK(handler), data, Data::destroy, GConnectFlags(0));
}
};

std::shared_ptr<DataChannel> DataChannel::wrap(GstWebRTCDataChannel* channel,
                                               std::shared_ptr<TaskThread> signaling,
                                               std::shared_ptr<DataChannelWire> wire) {
  if (!channel || !signaling || !wire) return nullptr;
  std::shared_ptr<DataChannel> wrapped(new DataChannel(channel, std::move(signaling), std::move(wire)));
  // weak_from_this() is empty until a shared_ptr owns the object, so the signals cannot be
  // connected in the constructor.
  wrapped->connectSignals();
  return wrapped;
}

DataChannel::DataChannel(GstWebRTCDataChannel* channel, std::shared_ptr<TaskThread> signaling,
                         std::shared_ptr<DataChannelWire> wire)
    : channel_(static_cast<GstWebRTCDataChannel*>(gst_object_ref(channel))),
      signaling_(std::move(signaling)),
      wire_(std::move(wire)) {
  lastState_ = state();
}

DataChannel::~DataChannel() {
  // Each handler has its own link as data; disconnecting frees it.
  for (void* link : links_) g_signal_handlers_disconnect_matched(
      channel_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, link);
  gst_object_unref(channel_);
}

void DataChannel::connectSignals() {
  using S = DataChannelSignals;
  auto link = [this] {
    auto* made = new Link(weak_from_this(), signaling_);
    links_.push_back(made);
    return made;
  };
  S::connect(channel_, "on-open", S::onStateSignal, link());
  S::connect(channel_, "on-close", S::onStateSignal, link());
  S::connect(channel_, "on-error", S::onNotifyState, link());
  S::connect(channel_, "notify::ready-state", S::onNotifyState, link());
  auto message = [&] {
    auto* made = new S::MessageLink{Link(weak_from_this(), signaling_), wire_};
    links_.push_back(made);
    return made;
  };
  S::connect(channel_, "on-message-string", S::onString, message());
  S::connect(channel_, "on-message-data", S::onData, message());
}

void DataChannel::registerObserver(DataChannelObserver* observer) {
  signaling_->blockingCall([&] {
    observer_ = observer;
    if (!observer_) return;
    // Messages held while there was no observer are replayed in arrival order inside this one
    // task, so a message posted later cannot overtake them.
    auto held = std::move(held_);
    held_.clear();
    for (const DataBuffer& buffer : held) observer_->onMessage(buffer);
  });
}

void DataChannel::unregisterObserver() {
  // Messages that arrive from here on go to held_ again and wait for the next observer.
  signaling_->blockingCall([&] { observer_ = nullptr; });
}

void DataChannel::stateChanged() {
  DataChannelState now = state();
  // One transition can be signalled twice, as by on-open and notify::ready-state; the comparison
  // reports it once. The state is read when the task runs, so quick successive changes may merge
  // into one callback.
  if (now == lastState_) return;
  lastState_ = now;
  if (now == DataChannelState::kClosed) wire_->forget(id());
  if (observer_) observer_->onStateChange();
}

void DataChannel::messageArrived(const DataBuffer& buffer) {
  if (observer_) observer_->onMessage(buffer);
  else held_.push_back(buffer);
}

namespace {
std::string stringProperty(gpointer object, const char* name) {
  gchar* text = nullptr;
  g_object_get(object, name, &text, nullptr);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}
}  // namespace

std::string DataChannel::label() const { return stringProperty(channel_, "label"); }

std::string DataChannel::protocol() const { return stringProperty(channel_, "protocol"); }

bool DataChannel::ordered() const {
  gboolean value = TRUE;
  g_object_get(channel_, "ordered", &value, nullptr);
  return value;
}

std::optional<int> DataChannel::maxRetransmits() const {
  gint value = -1;
  g_object_get(channel_, "max-retransmits", &value, nullptr);
  // A negative value means no limit is set. Zero is a real limit and is returned as such.
  if (value < 0) return std::nullopt;
  return value;
}

std::optional<int> DataChannel::maxPacketLifeTime() const {
  gint value = -1;
  g_object_get(channel_, "max-packet-lifetime", &value, nullptr);
  if (value < 0) return std::nullopt;
  return value;
}

bool DataChannel::negotiated() const {
  gboolean value = FALSE;
  g_object_get(channel_, "negotiated", &value, nullptr);
  return value;
}

int DataChannel::id() const {
  gint value = -1;
  g_object_get(channel_, "id", &value, nullptr);
  return value;
}

DataChannelState DataChannel::state() const {
  GstWebRTCDataChannelState value = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
  g_object_get(channel_, "ready-state", &value, nullptr);
  return fromGst(value);
}

uint64_t DataChannel::bufferedAmount() const {
  guint64 value = 0;
  g_object_get(channel_, "buffered-amount", &value, nullptr);
  return value;
}

bool DataChannel::send(const DataBuffer& buffer) {
  if (state() != DataChannelState::kOpen) return false;
  const bool sent = wire_->send(channel_, buffer);
  if (!sent) return false;
  bool queue = false;
  {
    std::lock_guard<std::mutex> lock(sentMutex_);
    unreportedSent_ += buffer.data.size();
    // Only the send that finds the flag clear queues a notice. Sends of 100, 200 and 50 bytes
    // before the task runs give one callback with 350.
    queue = !std::exchange(sentNoticeQueued_, true);
  }
  if (queue && !signaling_->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->reportSent();
      })) {
    std::lock_guard<std::mutex> lock(sentMutex_);
    // With the notice not queued, the flag is cleared so that a later send tries again; the bytes
    // stay counted in unreportedSent_. The message itself is already with webrtcbin, so the result
    // is still true.
    sentNoticeQueued_ = false;
  }
  return true;
}

void DataChannel::reportSent() {
  uint64_t size = 0;
  {
    std::lock_guard<std::mutex> lock(sentMutex_);
    size = std::exchange(unreportedSent_, 0);
    sentNoticeQueued_ = false;
  }
  // Called with sentMutex_ released, because an observer may call send() from here and send()
  // takes that mutex.
  if (observer_) observer_->onBufferedAmountChange(size);
}

void DataChannel::close() {
  // Added before the close request, so the list already holds the channel when its state turns to
  // closing. add() prunes before it appends, so this call does not drop a channel that is still
  // open.
  wire_->closings().add(channel_);
  gst_webrtc_data_channel_close(channel_);
}

}  // namespace rtc
