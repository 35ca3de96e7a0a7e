#include "FileDialogPopups.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>

bool FileDialogPopups::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Hide) return false;
  auto* dialog = qobject_cast<QFileDialog*>(watched);
  if (!dialog || !dialog->isWindow()) return false;
  // a completer's popup is a window of its own, not the dialog's child, so it outlives the dialog's hiding
  for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
    QAbstractItemView* popup = completer->popup();
    if (popup && popup->isVisible()) popup->hide();
  }
  return false;
}
