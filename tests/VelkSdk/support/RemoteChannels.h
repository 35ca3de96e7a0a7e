#pragma once

#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "TestPeer.h"

namespace velksdk::test {

using RemoteChannels = std::map<std::string, std::unique_ptr<rtc::test::ChannelRecorder>>;

// The channels the client opened, as the cloud-side peer sees them, each open.
// Empty when one of `labels` did not arrive or open within `ms` (a ceiling for
// a loaded machine).
template <size_t N>
RemoteChannels OpenRemoteChannels(rtc::test::TestPeer& cloud, const char* const (&labels)[N], int ms = 60000) {
  RemoteChannels channels;
  for (const auto& channel : cloud.waitRemoteChannels(N, ms)) {
    channels[channel->label()] = std::make_unique<rtc::test::ChannelRecorder>(channel);
  }
  for (const char* label : labels) {
    if (!channels.count(label) || !channels[label]->waitState(rtc::DataChannelState::kOpen, ms)) {
      return {};
    }
  }
  return channels;
}

}  // namespace velksdk::test
