#include "FileDialogSizer.h"

#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QTreeView>

bool FileDialogSizer::eventFilter(QObject* watched, QEvent* event) {
  // The show event comes before the window is mapped, so it appears at its new size.
  if (event->type() != QEvent::Show) return false;
  auto* dialog = qobject_cast<QFileDialog*>(watched);
  if (!dialog || !dialog->isWindow()) return false;
  // the date column, the last, takes the room the name column leaves
  for (QTreeView* list : dialog->findChildren<QTreeView*>()) list->header()->setStretchLastSection(true);
  const QRect inner = dialog->geometry();
  const QRect outer = dialog->frameGeometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  QSize size = inner.size().expandedTo(kSize);
  const QRect room = dialog->screen() ? dialog->screen()->availableGeometry().marginsRemoved(frame) : QRect();
  if (room.isValid()) size = size.boundedTo(room.size());
  if (size == inner.size()) return false;
  // grown around the same centre, inside the screen
  QRect grown(QPoint(), size);
  grown.moveCenter(inner.center());
  if (room.isValid()) {
    grown.moveLeft(qBound(room.left(), grown.left(), room.right() - size.width() + 1));
    grown.moveTop(qBound(room.top(), grown.top(), room.bottom() - size.height() + 1));
  }
  dialog->setGeometry(grown);
  return false;
}
