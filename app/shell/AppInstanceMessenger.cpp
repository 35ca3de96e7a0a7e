#include "AppInstanceMessenger.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <memory>

namespace {

constexpr int kConnectAttempts = 30;
constexpr int kConnectWaitMs = 500;
constexpr int kRetryDelayMs = 200;
constexpr int kWriteWaitMs = 2000;
constexpr int kDisconnectWaitMs = 500;
const QByteArray kOpenPad = QByteArrayLiteral("OPEN_PAD ");
const QByteArray kActivate = QByteArrayLiteral("ACTIVATE");

// Only processes of this user may hand us requests.
bool peerIsSameUser(QLocalSocket* socket) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return false;
  }
  return cred.uid == getuid();
}

}  // namespace

AppInstanceMessenger::AppInstanceMessenger(QObject* parent) : AppInstanceMessenger(defaultServerName(), parent) {}

AppInstanceMessenger::AppInstanceMessenger(const QString& serverName, QObject* parent)
    : QObject(parent), serverName_(serverName) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
}

AppInstanceMessenger::~AppInstanceMessenger() { server_.close(); }

QString AppInstanceMessenger::defaultServerName() {
  return QStringLiteral("orvocloud_ipc_%1").arg(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

QString AppInstanceMessenger::serverPath() const {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? serverName_ : runtime + QLatin1Char('/') + serverName_;
}

QString AppInstanceMessenger::parseLaunchPadCode(const QStringList& arguments) {
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments.at(i);
    if (arg == QLatin1String("--id") || arg == QLatin1String("-id")) {
      return i + 1 < arguments.size() ? arguments.at(i + 1).trimmed() : QString();
    }
    if (arg.startsWith(QLatin1String("--id="))) return arg.mid(5).trimmed();
  }
  return QString();
}

bool AppInstanceMessenger::trySendToRunningInstance(const QString& padCode) {
  const QString path = serverPath();
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kConnectWaitMs)) {
      const auto error = socket.error();
      socket.abort();
      if (error == QLocalSocket::ServerNotFoundError) return false;
      QThread::msleep(kRetryDelayMs);
      continue;
    }
    const QByteArray message = (padCode.isEmpty() ? kActivate : kOpenPad + padCode.toUtf8()) + '\n';
    socket.write(message);
    socket.waitForBytesWritten(kWriteWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kDisconnectWaitMs);
    return true;
  }
  return false;
}

bool AppInstanceMessenger::startPrimaryServer() {
  const QString path = serverPath();
  // The newest full instance takes the name over, also from one still running.
  QLocalServer::removeServer(path);
  if (!server_.listen(path)) {
    qWarning() << "AppInstanceMessenger listen failed:" << server_.errorString();
    return false;
  }
  connect(&server_, &QLocalServer::newConnection, this, &AppInstanceMessenger::onNewConnection, Qt::UniqueConnection);
  return true;
}

void AppInstanceMessenger::onNewConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    if (!peerIsSameUser(socket)) {
      qWarning() << "AppInstanceMessenger: connection from another user refused";
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto buffer = std::make_shared<QByteArray>();
    auto drain = [this, socket, buffer] {
      buffer->append(socket->readAll());
      qsizetype newline;
      while ((newline = buffer->indexOf('\n')) >= 0) {
        const QByteArray line = buffer->left(newline);
        buffer->remove(0, newline + 1);
        handleLine(line);
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, drain);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0) drain();
  }
}

void AppInstanceMessenger::handleLine(const QByteArray& raw) {
  const QString line = QString::fromUtf8(raw).trimmed();
  if (line.isEmpty()) return;
  if (line.startsWith(QString::fromLatin1(kOpenPad))) {
    const QString padCode = line.mid(kOpenPad.size()).trimmed();
    if (!padCode.isEmpty()) emit openPadRequested(padCode);
  } else if (line == QString::fromLatin1(kActivate)) {
    emit activateMainRequested();
  }
}
