#include "FluHotkey.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include "X11KeyGrab.h"

FluHotkey::FluHotkey(QObject* parent) : QObject(parent) {
  if (qApp) qApp->installEventFilter(this);
}

FluHotkey::~FluHotkey() {
  if (qApp) qApp->removeEventFilter(this);
}

void FluHotkey::registerWithDesktop() {
  const bool wasGlobal = isGlobal();
  desktop_.reset();
  if (!keys_.isEmpty()) {
    QString why;
    desktop_ = X11KeyGrab::grab(keys_[0], &why);
    if (desktop_)
      connect(desktop_.get(), &X11KeyGrab::activated, this, &FluHotkey::activated);
    else
      qWarning().noquote() << "FluHotkey:" << sequence_ << "works only inside the program:" << why;
  }
  if (wasGlobal != isGlobal()) emit isGlobalChanged();
}

void FluHotkey::setSequence(const QString& sequence) {
  if (sequence == sequence_) return;
  const bool wasRegistered = isRegistered();
  sequence_ = sequence;
  keys_ = QKeySequence::fromString(sequence, QKeySequence::PortableText);
  if (keys_.count() != 1) keys_ = QKeySequence();
  registerWithDesktop();
  emit sequenceChanged();
  if (wasRegistered != isRegistered()) emit isRegisteredChanged();
}

void FluHotkey::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  emit nameChanged();
}

bool FluHotkey::eventFilter(QObject* watched, QEvent* event) {
  // Key events pass the filter once for the window and again for its items;
  // only the window's copy counts. A desktop grab takes the real key before any
  // window sees it, so what arrives here was sent inside the program.
  if (event->type() != QEvent::KeyPress || keys_.isEmpty() || !qobject_cast<QWindow*>(watched)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat()) return false;
  if (key->keyCombination() == keys_[0]) {
    emit activated();
    return true;
  }
  return false;
}
