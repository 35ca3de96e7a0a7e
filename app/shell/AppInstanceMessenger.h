#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

class QLocalSocket;

// Single-instance hand-off over a local socket: a launch that names a device
// passes it to the running instance; the running instance turns lines into signals.
class AppInstanceMessenger : public QObject {
  Q_OBJECT

 public:
  // The server name is "orvocloud_ipc_" + the executable's base name.
  explicit AppInstanceMessenger(QObject* parent = nullptr);
  AppInstanceMessenger(const QString& serverName, QObject* parent);
  ~AppInstanceMessenger() override;

  static QString parseLaunchPadCode(const QStringList& arguments);
  static QString defaultServerName();

  bool trySendToRunningInstance(const QString& padCode);
  bool startPrimaryServer();
  // The socket lives in the user's runtime folder, which only this user can enter.
  QString serverPath() const;

 signals:
  void openPadRequested(const QString& padCode);
  void activateMainRequested();

 private slots:
  void onNewConnection();

 private:
  void handleLine(const QByteArray& line);

  QString serverName_;
  QLocalServer server_;
};
