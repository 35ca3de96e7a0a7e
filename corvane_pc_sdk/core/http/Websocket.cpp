/*
 * Carries events from the transport's thread to an observer on the owner's thread. Each event
 * becomes a task for the poster; the task locks the shared state, checks the observer, updates the
 * connected flag where the event calls for it, and then calls the observer. The flag that sending
 * relies on therefore follows the tasks that have run, not the socket itself. The URL has to be
 * set before the start, which does nothing without one.
 */
#include "core/http/Websocket.h"

#include "core/engine/ConfigUtil.h"
#include "core/engine/Log.h"

#include <utility>

namespace corvane {

namespace {

constexpr uint16_t kNormalClosure = 1000;
const char* const kNormalClosureReason = "Normal closure";

}  // namespace

Websocket::Websocket(WebsocketMessageObserver* observer, Poster poster)
    : state_(std::make_shared<CallbackState>()), poster_(std::move(poster)) {
  state_->observer = observer;
  WebsocketConnection::Options options;
  options.caFile = ConfigUtil::instance()->caFile();
  socket_ = std::make_unique<WebsocketTransport>(
      [this](WebsocketTransport::Event event) { onTransportEvent(std::move(event)); }, options);
}

Websocket::~Websocket() {
  debug("websocket dtor start");
  {
    // Waits for a task that is just calling the observer on another thread. The mutex is
    // recursive, so an observer that destroys the wrapper from inside its callback does not block
    // on itself here.
    std::lock_guard<std::recursive_mutex> lock(state_->mutex);
    state_->observer = nullptr;
  }
  state_->connected = false;
  socket_->stop(kNormalClosure, kNormalClosureReason);
  socket_.reset();
}

void Websocket::setUrl(const std::string& url) { url_ = url; }

void Websocket::start() {
  if (url_.empty()) return;
  socket_->start(url_);
}

void Websocket::send(const std::string& text) {
  // The flag is set by the task of the Open event, so text sent before that task has run is
  // refused, even if the socket is already open.
  if (!state_->connected) {
    error("websocket not connected");
    return;
  }
  if (!socket_->send(text, false)) error("websocket send error");
}

void Websocket::send(const char* data, int length) {
  if (length <= 0 || data == nullptr || !state_->connected) return;
  if (!socket_->send(std::string(data, static_cast<size_t>(length)), true)) error("websocket binary send error");
}

void Websocket::close() {
  // The exchange lets one of several callers through; before the connection is open, close does
  // nothing.
  if (!state_->connected.exchange(false)) return;
  debug("websocket close");
  socket_->close(kNormalClosure, kNormalClosureReason);
}

void Websocket::stop() {
  state_->connected = false;
  socket_->stop(kNormalClosure, kNormalClosureReason);
}

bool Websocket::isConnected() const { return state_->connected; }

// On the socket's thread: only makes a task for the owner's thread.
void Websocket::onTransportEvent(WebsocketTransport::Event event) {
  if (!poster_) return;
  // The task holds the shared state and not the wrapper, which may be gone by the time the task
  // runs.
  poster_([state = state_, event = std::move(event)] {
    std::lock_guard<std::recursive_mutex> lock(state->mutex);
    WebsocketMessageObserver* observer = state->observer;
    if (observer == nullptr) return;
    switch (event.type) {
      case WebsocketTransport::EventType::Message:
        debug("websocket message");
        observer->OnMessage(event.text);
        break;
      case WebsocketTransport::EventType::Open:
        // Set before the call, so that the observer can already send from within OnOpen.
        state->connected = true;
        debug("websocket open");
        observer->OnOpen();
        break;
      case WebsocketTransport::EventType::Close:
        state->connected = false;
        debug("websocket close");
        observer->OnClose();
        break;
      case WebsocketTransport::EventType::Error:
        state->connected = false;
        error("websocket error: {}", event.reason);
        observer->OnFail();
        break;
    }
  });
}

}  // namespace corvane
