#pragma once

#include <QNetworkInformation>
#include <QString>

#include "corvane/VornAccessNetwork.h"
#include "corvane/VornClientEnvironment.h"

// The network and client facts that the SDK reports for its Vorn back-end.
class SdkClientSetup {
 public:
  static corvane::VornAccessNetwork accessNetworkFor(QNetworkInformation::TransportMedium medium);
  // Tells the SDK the transport medium now and on every change; does nothing when
  // no network-information back-end loads.
  static void connectAccessNetwork();

  static corvane::VornClientEnvironment clientEnvironment(const QString& installationId, const QString& productType,
                                                          const QString& productVersion, const QString& machineModel);
  // The machine's model name (DMI product name), trimmed; empty when unreadable.
  static QString machineModel(const QString& path = QStringLiteral("/sys/class/dmi/id/product_name"));
};
