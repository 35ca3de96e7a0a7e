#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

class QQuickItem;
class QWindow;

// Gathers the repaint requests of a window's slow video items (grid tiles, a
// picture a second each) into at most one render per interval: tiles whose
// pictures come at scattered times would each make the whole window render.
// A request after a quiet interval is served on the next turn of the loop.
// One pacer per window, its child.
class RenderPacer : public QObject {
  Q_OBJECT

 public:
  // A tile's picture a second may wait a quarter of one; a render costs the
  // whole window, which a software rasterizer feels.
  static constexpr int kIntervalMs = 250;

  // The window's pacer, made on first use.
  static RenderPacer* of(QWindow* window);

  void requestUpdate(QQuickItem* item);

 private:
  explicit RenderPacer(QWindow* window);
  void flush();

  QVector<QPointer<QQuickItem>> pending_;
  QTimer timer_;
  QElapsedTimer sinceFlush_;
};
