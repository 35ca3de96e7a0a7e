#pragma once

#include <QVariantList>
#include <vector>

#include "corvane/DeviceInfo.h"

// The engine's device lists as QML reads them: maps of deviceName and deviceId.
QVariantList engineDeviceMaps(const std::vector<corvane::DeviceInfo>& devices);

// The background microphone list: the system's "default (...)" alias first in
// the list is skipped, ids fall back to names (and are the names for stream
// type 3), and each id appears once.
QVariantList filteredMicrophoneMaps(const std::vector<corvane::DeviceInfo>& devices, int streamType);
