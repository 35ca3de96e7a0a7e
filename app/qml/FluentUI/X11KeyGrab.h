#pragma once

#include <QAbstractNativeEventFilter>
#include <QKeyCombination>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

// One key combination grabbed on the X11 desktop: the server hands it to this
// program whichever window has the focus. Lives on the user-interface thread,
// where Qt hands over the connection's events.
class X11KeyGrab : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  // The grab, or null with the reason in `why` (not on X11, a key X11 cannot
  // name, or another program holds the combination).
  static std::unique_ptr<X11KeyGrab> grab(QKeyCombination keys, QString* why);
  ~X11KeyGrab() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  void activated();

 private:
  X11KeyGrab(xcb_connection_t* connection, uint32_t root, uint8_t keycode, uint16_t modifiers);
  bool grabAll(QString* why);
  void ungrabAll();

  xcb_connection_t* connection_;
  uint32_t root_;
  uint8_t keycode_;
  uint16_t modifiers_;
  std::vector<uint16_t> grabbed_;  // the modifier sets held, with and without Caps and Num Lock
  bool held_ = false;
  uint32_t lastReleaseTime_ = 0;
};
