/*
 * Translates what Qt knows about the network and the machine into the SDK's own types. The network
 * part reports the current medium once and then follows changes through the same mapping. The
 * client part only packs the strings it is given, so the caller fetches the machine model and the
 * rest beforehand.
 */
#include "SdkClientSetup.h"

#include <QFile>

#include "corvane/CorvaneEngine.h"

namespace {

constexpr qint64 kModelBufferBytes = 128;

}  // namespace

corvane::VornAccessNetwork SdkClientSetup::accessNetworkFor(QNetworkInformation::TransportMedium medium) {
  switch (medium) {
    case QNetworkInformation::TransportMedium::WiFi:
      return corvane::kVornAccessNetworkWifi;
    case QNetworkInformation::TransportMedium::Ethernet:
      return corvane::kVornAccessNetworkEthernet;
    case QNetworkInformation::TransportMedium::Cellular:
      return corvane::kVornAccessNetworkCellular;
    case QNetworkInformation::TransportMedium::Bluetooth:
      return corvane::kVornAccessNetworkBluetooth;
    // An unknown medium also lands here, so the SDK gets a value for every report.
    default:
      return corvane::kVornAccessNetworkOther;
  }
}

void SdkClientSetup::connectAccessNetwork() {
  // instance() gives null until a back-end has loaded, so this comes first.
  if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::TransportMedium)) return;
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info) return;
  // The signal below tells only of later changes, so the present medium is sent by hand.
  corvane::CorvaneEngine::instance()->setVornAccessNetwork(accessNetworkFor(info->transportMedium()));
  QObject::connect(info, &QNetworkInformation::transportMediumChanged, info,
                   [](QNetworkInformation::TransportMedium medium) {
                     corvane::CorvaneEngine::instance()->setVornAccessNetwork(accessNetworkFor(medium));
                   });
}

corvane::VornClientEnvironment SdkClientSetup::clientEnvironment(const QString& installationId,
                                                                 const QString& productType,
                                                                 const QString& productVersion,
                                                                 const QString& machineModel) {
  corvane::VornClientEnvironment environment;
  environment.installation_id = installationId.toStdString();
  // "osx" is sent as "macOS"; a name such as "ubuntu" passes unchanged.
  environment.os_name = (productType == QLatin1String("osx") ? QStringLiteral("macOS") : productType).toStdString();
  // Qt answers "unknown" when it cannot tell the version; the SDK gets an empty string instead.
  environment.os_version = (productVersion == QLatin1String("unknown") ? QString() : productVersion).toStdString();
  environment.device_model = machineModel.toStdString();
  return environment;
}

QString SdkClientSetup::machineModel(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  // Same bound as the platform's 128-byte buffer, terminator included.
  return QString::fromUtf8(file.read(kModelBufferBytes - 1)).trimmed();
}
