/*
 * Has the X server deliver one key combination through the root window and turns its presses into
 * activated(). grab() translates the Qt key to a keysym and then to a key code, takes the grabs
 * and installs the object as a native event filter, so a returned object is already listening. The
 * destructor undoes both steps. grabbed_ records each mask as it is obtained, which lets a
 * half-finished grab be released the same way as a complete one.
 */
#include "X11KeyGrab.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>

namespace {

// Lock bits stay out so that they cannot spoil the match: Control with Caps Lock arrives as 0x04 |
// 0x02 = 0x06 and is compared as 0x04.
constexpr uint16_t kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// The X keysym of a Qt key, 0 for keys this program never binds.
uint32_t keysymOf(Qt::Key key) {
  // Ranges rely on Qt and X numbering these keys in the same order: Key_C gives 0x61 + 2 = 0x63,
  // and F5 gives 0xffbe + 4 = 0xffc2.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x61 + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x30 + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return 0xffbe + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Print: return 0xff61;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Minus: return 0x2d;
    case Qt::Key_Equal: return 0x3d;
    case Qt::Key_Comma: return 0x2c;
    case Qt::Key_Period: return 0x2e;
    case Qt::Key_Slash: return 0x2f;
    case Qt::Key_Backslash: return 0x5c;
    case Qt::Key_Semicolon: return 0x3b;
    case Qt::Key_Apostrophe: return 0x27;
    case Qt::Key_BracketLeft: return 0x5b;
    case Qt::Key_BracketRight: return 0x5d;
    case Qt::Key_QuoteLeft: return 0x60;
    default: return 0;
  }
}

// Alt is taken as Mod1 and Meta as Mod4, so Ctrl+Alt becomes 0x04 | 0x08 = 0x0c. Other Qt
// modifiers, such as the keypad flag, are dropped.
uint16_t modifiersOf(Qt::KeyboardModifiers modifiers) {
  uint16_t mask = 0;
  if (modifiers & Qt::ShiftModifier) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & Qt::ControlModifier) mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers & Qt::AltModifier) mask |= XCB_MOD_MASK_1;
  if (modifiers & Qt::MetaModifier) mask |= XCB_MOD_MASK_4;
  return mask;
}

// The first key code whose symbols hold the keysym, 0 when the keyboard has none.
uint8_t keycodeOf(xcb_connection_t* connection, uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  // Both ends are valid key codes, hence the + 1: 8 to 255 makes 248.
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr);
  if (!reply) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  const int perCode = reply->keysyms_per_keycode;
  uint8_t found = 0;
  // The reply is one flat table with perCode symbols for each key. With 7 per key and a lowest
  // code of 8, entry 16 is in row 2 and so belongs to key code 10.
  for (int code = 0; code < count && !found; ++code)
    for (int i = 0; i < perCode; ++i)
      if (syms[code * perCode + i] == keysym) {
        found = uint8_t(setup->min_keycode + code);
        break;
      }
  // xcb replies are allocated with malloc and belong to the caller.
  std::free(reply);
  return found;
}

}  // namespace

std::unique_ptr<X11KeyGrab> X11KeyGrab::grab(QKeyCombination keys, QString* why) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) {
    *why = QStringLiteral("the platform %1 is not X11").arg(QGuiApplication::platformName());
    return nullptr;
  }
  xcb_connection_t* connection = x11->connection();
  const uint32_t keysym = keysymOf(keys.key());
  // Keysym 0 must not be looked up: unused table entries hold 0 too and would match an unrelated
  // key.
  const uint8_t keycode = keysym ? keycodeOf(connection, keysym) : 0;
  if (!keycode) {
    *why = QStringLiteral("the keyboard has no key for %1").arg(QKeySequence(keys.key()).toString());
    return nullptr;
  }
  const uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  std::unique_ptr<X11KeyGrab> grab(new X11KeyGrab(connection, root, keycode, modifiersOf(keys.keyboardModifiers())));
  // On failure grabAll has already released what it took. The destructor still runs, and Qt
  // ignores the removal of a filter that was not installed.
  if (!grab->grabAll(why)) return nullptr;
  qGuiApp->installNativeEventFilter(grab.get());
  return grab;
}

X11KeyGrab::X11KeyGrab(xcb_connection_t* connection, uint32_t root, uint8_t keycode, uint16_t modifiers)
    : connection_(connection), root_(root), keycode_(keycode), modifiers_(modifiers) {}

X11KeyGrab::~X11KeyGrab() {
  // Past the application's end the connection may be gone; the server drops a closed client's grabs itself.
  if (!qGuiApp || QCoreApplication::closingDown()) return;
  qGuiApp->removeNativeEventFilter(this);
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 && x11->connection() == connection_) ungrabAll();
}

bool X11KeyGrab::grabAll(QString* why) {
  // Caps Lock and Num Lock count as modifiers to the server: grab with each of them too.
  for (const uint16_t locks : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), uint16_t(XCB_MOD_MASK_2),
                               uint16_t(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
    // For Ctrl+Shift (0x05) the four masks are 0x05, 0x07, 0x15 and 0x17.
    const uint16_t mask = modifiers_ | locks;
    // The checked call waits for the server's answer, so a refusal is known before the next grab.
    // The 0 for owner_events makes events report the root window even when our own window has the
    // focus, which nativeEventFilter relies on.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 0, root_, mask, keycode_, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC));
    if (error) {
      *why = error->error_code == XCB_ACCESS ? QStringLiteral("another program holds the combination")
                                             : QStringLiteral("the server refused the grab (error %1)")
                                                   .arg(error->error_code);
      std::free(error);
      // Gives back the masks obtained before the refused one.
      ungrabAll();
      return false;
    }
    grabbed_.push_back(mask);
  }
  return true;
}

void X11KeyGrab::ungrabAll() {
  for (const uint16_t mask : grabbed_) xcb_ungrab_key(connection_, keycode_, root_, mask);
  // Ungrab requests are only queued; without the flush the combination could stay taken until
  // something else is sent.
  if (!grabbed_.empty()) xcb_flush(connection_);
  grabbed_.clear();
}

bool X11KeyGrab::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client and is not part of the type.
  const uint8_t type = event->response_type & 0x7f;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  if (key->event != root_ || key->detail != keycode_) return false;
  // Other hot keys on the same key watch its release too.
  if (type == XCB_KEY_RELEASE) {
    // Handled before the modifiers are compared, since they may be let go before the key, and
    // held_ would then stay set and block the next press.
    held_ = false;
    lastReleaseTime_ = key->time;
    return false;
  }
  if ((key->state & kRelevantModifiers) != modifiers_) return false;
  // The server repeats a held key as release and press at one time stamp.
  const bool repeat = held_ || key->time == lastReleaseTime_;
  // A press at 1000 fires; a repeat with release and press both at 1500 does not; after a release
  // at 1600, a press at 1800 fires again. held_ covers repeats that come without a release between
  // them.
  held_ = true;
  if (!repeat) emit activated();
  return true;
}
