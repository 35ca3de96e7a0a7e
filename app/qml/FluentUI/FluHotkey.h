#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

// An application-wide hot key: fires activated() when its sequence is pressed
// in any window of the program. Grabbing keys outside the program is not
// something the desktop allows every client, so this one stays inside it.
class FluHotkey : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString sequence READ sequence WRITE setSequence NOTIFY sequenceChanged)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(bool isRegistered READ isRegistered NOTIFY isRegisteredChanged)
 public:
  explicit FluHotkey(QObject* parent = nullptr);
  ~FluHotkey() override;

  QString sequence() const { return sequence_; }
  void setSequence(const QString& sequence);
  QString name() const { return name_; }
  void setName(const QString& name);
  bool isRegistered() const { return !keys_.isEmpty(); }

 signals:
  void activated();
  void sequenceChanged();
  void nameChanged();
  void isRegisteredChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString sequence_;
  QString name_;
  QKeySequence keys_;
};
