#include "WindowSight.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <xcb/xcb.h>

#include <memory>

namespace {

xcb_connection_t* xcbConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

WindowSight* WindowSight::of(QWindow* window) {
  if (!window) return nullptr;
  if (auto* sight = window->findChild<WindowSight*>(QString(), Qt::FindDirectChildrenOnly)) return sight;
  return new WindowSight(window);
}

WindowSight::WindowSight(QWindow* window) : QObject(window), window_(window) {
  window->installEventFilter(this);
  // Exposure is not always told by an event: a frame shown proves it.
  if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
    connect(quick, &QQuickWindow::frameSwapped, this, &WindowSight::update, Qt::QueuedConnection);
  }
  if (xcbConnection()) qGuiApp->installNativeEventFilter(this);
  askForVisibilityEvents();
  update();
}

WindowSight::~WindowSight() {
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

// Qt does not select visibility events itself; the window's mask for this
// client is kept and the one bit added.
void WindowSight::askForVisibilityEvents() {
  xcb_connection_t* connection = xcbConnection();
  if (!connection || !window_ || !window_->handle()) return;
  const auto id = static_cast<xcb_window_t>(window_->winId());
  if (id == nativeId_) return;
  nativeId_ = id;
  covered_ = false;
  const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr), &free);
  if (!attributes) return;
  const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);
}

bool WindowSight::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (nativeId_ == 0 || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY) return false;
  const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
  if (visibility->window != nativeId_) return false;
  covered_ = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
  update();
  return false;
}

bool WindowSight::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::PlatformSurface:
      case QEvent::Show:
        nativeId_ = 0;
        askForVisibilityEvents();
        update();
        break;
      case QEvent::Expose:
      case QEvent::Hide:
      case QEvent::WindowStateChange:
        update();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void WindowSight::update() {
  const bool seen = window_ && window_->isVisible() && window_->isExposed() &&
                    !(window_->windowStates() & Qt::WindowMinimized) && !covered_;
  if (seen == seen_) return;
  seen_ = seen;
  emit seenChanged(seen);
}
