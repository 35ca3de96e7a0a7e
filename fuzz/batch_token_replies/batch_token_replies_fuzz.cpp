// A batch token reply of the SDK host, as the peer-to-peer batch and the mixed
// router read it: checked whole against the pads that were asked for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/p2p/P2pBatchReply.h"
#include "batch/router/MixedBatchRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> pads{"EMU0001", "EMU0002", "EMU0003"};
  for (size_t requested : {size_t(1), pads.size()}) corvane::p2p_batch::readReply(true, 200, body, requested);
  corvane::p2p_batch::readReply(false, 500, body, pads.size());
  corvane::mixed_batch::readTokenReply(true, 200, body, pads);
  corvane::mixed_batch::readTokenReply(true, 200, body, {pads[0]});
  corvane::mixed_batch::readTokenReply(false, 502, body, pads);
  return 0;
}
