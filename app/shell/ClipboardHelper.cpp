#include "ClipboardHelper.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

ClipboardHelper::ClipboardHelper(QObject* parent) : QObject(parent) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    connect(clipboard, &QClipboard::dataChanged, this, &ClipboardHelper::onClipboardChanged);
  }
}

QString ClipboardHelper::text() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard || isSecret(clipboard->mimeData())) return QString();
  return clipboard->text();
}

// Password managers mark what they copy; such text must not reach the history on disk.
bool ClipboardHelper::isSecret(const QMimeData* data) {
  return data && data->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
}

void ClipboardHelper::onClipboardChanged() {
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Copied text can be a password: log its length, never the text.
    qDebug() << "onClipboardChanged" << text().size();
    emit textChanged();
    pending_ = false;
  });
}
