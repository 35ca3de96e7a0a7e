#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <memory>

class X11KeyGrab;

// A global hot key: fires activated() when its sequence is pressed, on X11
// whichever program has the focus (the desktop grabs it for us). Where the
// desktop cannot grab it, it works in the program's own windows only.
class FluHotkey : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString sequence READ sequence WRITE setSequence NOTIFY sequenceChanged)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(bool isRegistered READ isRegistered NOTIFY isRegisteredChanged)
  // True while the desktop delivers the sequence from outside the program too.
  Q_PROPERTY(bool isGlobal READ isGlobal NOTIFY isGlobalChanged)
 public:
  explicit FluHotkey(QObject* parent = nullptr);
  ~FluHotkey() override;

  QString sequence() const { return sequence_; }
  void setSequence(const QString& sequence);
  QString name() const { return name_; }
  void setName(const QString& name);
  bool isRegistered() const { return !keys_.isEmpty(); }
  bool isGlobal() const { return desktop_ != nullptr; }

 signals:
  void activated();
  void sequenceChanged();
  void nameChanged();
  void isRegisteredChanged();
  void isGlobalChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString sequence_;
  QString name_;
  void registerWithDesktop();

  QKeySequence keys_;
  std::unique_ptr<X11KeyGrab> desktop_;
};
