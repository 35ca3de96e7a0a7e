/*
 * Collects items that want a repaint and updates them together when a single-shot timer fires,
 * each item once however often it asked.
 */
#include "RenderPacer.h"

#include <QQuickItem>
#include <QWindow>

#include <algorithm>

RenderPacer* RenderPacer::of(QWindow* window) {
  if (!window) return nullptr;
  if (auto* pacer = window->findChild<RenderPacer*>(QString(), Qt::FindDirectChildrenOnly)) return pacer;
  return new RenderPacer(window);
}

RenderPacer::RenderPacer(QWindow* window) : QObject(window) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &RenderPacer::flush);
}

void RenderPacer::requestUpdate(QQuickItem* item) {
  if (!item) return;
  if (std::find(pending_.cbegin(), pending_.cend(), item) == pending_.cend()) pending_.append(item);
  if (timer_.isActive()) return;
  // 100 ms after a flush the wait is 150 ms; after 250 ms or more, or before the first flush, it
  // is 0.
  const qint64 since = sinceFlush_.isValid() ? sinceFlush_.elapsed() : kIntervalMs;
  timer_.start(static_cast<int>(std::max<qint64>(0, kIntervalMs - since)));
}

void RenderPacer::flush() {
  sinceFlush_.start();
  const auto items = std::move(pending_);
  pending_.clear();
  for (const auto& item : items)
    if (item) item->update();
}
