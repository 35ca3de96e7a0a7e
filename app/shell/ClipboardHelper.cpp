#include "ClipboardHelper.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

ClipboardHelper::ClipboardHelper(QObject* parent) : QObject(parent) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    connect(clipboard, &QClipboard::dataChanged, this, &ClipboardHelper::onClipboardChanged);
  }
}

QString ClipboardHelper::text() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text() : QString();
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
