/*
 * Builds the label prefixes of port channels and recognises the six default labels by exact,
 * case-sensitive comparison, so "ack" is one of them and "ACK" is not.
 */
#include "core/datachannel/data_channel_config.h"

#include "core/datachannel/default_data_channel_observer.h"

namespace velksdk {

std::string DataChannelConfig::GetCustomChannelPrefix(const std::string& type) {
  if (type == "android") return "cs_android_";
  if (type == "android_broadcast") return "cs_android_broadcast_";
  return "cs_";
}

bool DataChannelConfig::IsDefaultChannel(const std::string& label) {
  for (const char* name : DefaultDataChannelObserver::kDefaultLabels) {
    if (label == name) return true;
  }
  return false;
}

}  // namespace velksdk
