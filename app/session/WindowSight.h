#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWindow>

// Whether anything of a window can be seen: not minimised, hidden or unexposed,
// and on X11 not fully covered by other windows. Video items stop asking their
// window to render while it is unseen; one watcher per window, its child.
class WindowSight : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  // The window's watcher, made on first use.
  static WindowSight* of(QWindow* window);
  ~WindowSight() override;

  bool seen() const { return seen_; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  void seenChanged(bool seen);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WindowSight(QWindow* window);
  void askForVisibilityEvents();
  void update();

  QPointer<QWindow> window_;
  quintptr nativeId_ = 0;
  bool covered_ = false;
  bool seen_ = true;
};
