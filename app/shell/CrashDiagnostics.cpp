/*
 * Reports the life of Quick windows to a recorder function as a name, the window's address and two
 * numbers. Windows are found in two ways, by the event filter when one is shown or gets a surface
 * event, and by a timer that walks the application's window list. Both lead to hook, which
 * connects a window's signals once.
 */
#include "CrashDiagnostics.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

const char* const kObservedProperty = "_orvoCrashObserved";

// Puts two 32-bit values into one number, hi above lo: a size of 1280 by 720 becomes 1280 * 2^32 +
// 720.
quint64 pack(quint64 hi, quint64 lo) { return (hi << 32) | (lo & 0xffffffffu); }

}  // namespace

CrashDiagnostics::CrashDiagnostics(QObject* watched, QObject* parent, CrashBreadcrumbs::Recorder recorder)
    : QObject(parent), record_(recorder) {
  if (watched) watched->installEventFilter(this);
  sampleTimer_.setInterval(kSampleIntervalMs);
  connect(&sampleTimer_, &QTimer::timeout, this, &CrashDiagnostics::sample);
  sampleTimer_.start();
  // Runs as soon as the event loop turns, not 30 seconds later, so windows made during start-up
  // are hooked early.
  QTimer::singleShot(0, this, &CrashDiagnostics::sample);
  record_("app_start", nullptr, 0, 0);
}

// Gives 0 for a window that is no Quick window, the same number as QSGRendererInterface::Unknown.
quint64 CrashDiagnostics::graphicsApi(QWindow* window) {
  auto* quick = qobject_cast<QQuickWindow*>(window);
  if (!quick) return 0;
  QSGRendererInterface* renderer = quick->rendererInterface();
  return renderer ? quint64(renderer->graphicsApi()) : 0;
}

bool CrashDiagnostics::eventFilter(QObject* receiver, QEvent* event) {
  const auto type = event->type();
  if (type == QEvent::Show || type == QEvent::PlatformSurface) {
    if (auto* window = qobject_cast<QQuickWindow*>(receiver)) {
      hook(window);
      if (type == QEvent::PlatformSurface) {
        const auto surfaceType = static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType();
        record_("window_surface", window, quint64(surfaceType), 0);
      }
    }
  }
  return QObject::eventFilter(receiver, event);
}

void CrashDiagnostics::hook(QQuickWindow* window) {
  // The mark lets the filter and the timer both call this without doubling every record. It dies
  // with the window, so a new window at a reused address is hooked afresh.
  if (window->property(kObservedProperty).toBool()) return;
  window->setProperty(kObservedProperty, true);
  record_("window_observe", window, 0, 0);
  // Direct connections run on the emitting thread, which can be the render thread, so the lambdas
  // hold a copy of the function pointer and do not touch this object.
  const auto record = record_;
  connect(
      window, &QQuickWindow::sceneGraphInitialized, this,
      [record, window] {
        const quint64 api = graphicsApi(window);
        record("sg_initialized", window, api, 0);
        record("render_backend", window, api, 0);
      },
      Qt::DirectConnection);
  connect(
      window, &QQuickWindow::sceneGraphInvalidated, this, [record, window] { record("sg_invalidated", window, 0, 0); },
      Qt::DirectConnection);
  connect(
      window, &QQuickWindow::sceneGraphError, this,
      [record, window](QQuickWindow::SceneGraphError error, const QString&) {
        record("sg_error", window, quint64(error), 0);
      },
      Qt::DirectConnection);
  connect(window, &QWindow::visibilityChanged, this, [record, window](QWindow::Visibility visibility) {
    record("window_visibility", window, quint64(visibility), 0);
  });
  // The window is already partly destroyed when this signal comes, so its pointer serves only as a
  // number.
  connect(window, &QObject::destroyed, this, [record, window] { record("window_destroyed", window, 0, 0); });
}

void CrashDiagnostics::sample() {
  const QWindowList windows = QGuiApplication::allWindows();
  record_("window_count", nullptr, quint64(windows.size()), 0);
  for (int i = 0; i < windows.size(); ++i) {
    QWindow* window = windows.at(i);
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) hook(quick);
    // Windows past the eighth are still hooked above; the limit only bounds the samples of one
    // tick.
    if (i >= kSampledWindows) continue;
    const QRect geometry = window->geometry();
    record_("window_sample", window, pack(graphicsApi(window), quint64(window->visibility())),
            pack(quint64(geometry.width()), quint64(geometry.height())));
  }
}
