/*
 * Forwards small requests from QML to Qt's clipboard, screen, cursor, hashing and key-sequence
 * services. It keeps no state of its own, so the calls need no particular order.
 */
#include "FluTools.h"

#include <QClipboard>
#include <QCursor>
#include <QCryptographicHash>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QUrl>
#include <QWindow>

// The QML engine takes ownership of the singleton returned here.
QObject* FluTools::create(QQmlEngine*, QJSEngine*) { return new FluTools; }

QString FluTools::md5(const QString& text) const {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

void FluTools::clipText(const QString& text) const {
  if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

QString FluTools::toLocalPath(const QVariant& url) const {
  const QUrl u = url.canConvert<QUrl>() ? url.toUrl() : QUrl(url.toString());
  // Whatever is not a file URL comes back as its own text, so a plain path such as /tmp/a passes
  // through unchanged.
  return u.isLocalFile() ? u.toLocalFile() : url.toString();
}

bool FluTools::isMacos() const {
#ifdef Q_OS_MACOS
  return true;
#else
  return false;
#endif
}

bool FluTools::isLinux() const {
#ifdef Q_OS_LINUX
  return true;
#else
  return false;
#endif
}

bool FluTools::isWin() const {
#ifdef Q_OS_WIN
  return true;
#else
  return false;
#endif
}

QRect FluTools::desktopAvailableGeometry(QObject* windowOrScreen) const {
  QScreen* screen = qobject_cast<QScreen*>(windowOrScreen);
  if (auto* window = qobject_cast<QWindow*>(windowOrScreen)) screen = window->screen();
  // Reached for a null argument, for an object of another type and for a window without a screen.
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

qint64 FluTools::currentTimestamp() const { return QDateTime::currentMSecsSinceEpoch(); }

QPoint FluTools::cursorPos() const { return QCursor::pos(); }

QString FluTools::keySequenceText(int key, int modifiers) const {
  switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_unknown:
    case 0:
      return {};
    default:
      break;
  }
  // The mask drops bits that are not modifiers. Control with F5 gives "Ctrl+F5", in the portable
  // form that FluHotkey::setSequence parses.
  const auto combination = QKeyCombination(Qt::KeyboardModifiers(modifiers & Qt::KeyboardModifierMask), Qt::Key(key));
  return QKeySequence(combination).toString(QKeySequence::PortableText);
}

void FluTools::setQuitOnLastWindowClosed(bool quit) const { QGuiApplication::setQuitOnLastWindowClosed(quit); }
