#pragma once

namespace corvane {

// The kind of local network the computer reaches the service over.
enum VornAccessNetwork : int {
  kVornAccessNetworkOther = 0,
  kVornAccessNetworkWifi = 1,
  kVornAccessNetworkEthernet = 2,
  kVornAccessNetworkCellular = 3,
  kVornAccessNetworkBluetooth = 4,
};

}  // namespace corvane
