// A datagram that comes back to the Vorn edge probe: framing, MESSAGE-INTEGRITY,
// FINGERPRINT and the Binding Success check. The same bytes, wrapped by our own
// encoder as an attribute, must always verify.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vorn/probe/StunMessage.h"

namespace stun = corvane::vornprobe::stun;

namespace {

// The probe credentials of the seeds (the emulator's responder with its test environment).
constexpr const char* kPassword = "pw-ufrag1";
const std::string kTransaction = "0123456789ab";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  stun::verify(message, kPassword);
  stun::isBindingSuccessFor(message, kTransaction, kPassword);
  if (message.size() >= stun::kHeaderSize) stun::isBindingSuccessFor(message, message.substr(8, 12), kPassword);

  const std::string wrapped = stun::encode(stun::kBindingSuccess, kTransaction, {{stun::kUsername, message}}, kPassword);
  if (!wrapped.empty() && !stun::isBindingSuccessFor(wrapped, kTransaction, kPassword)) {
    std::fprintf(stderr, "a Binding Success of our own encoder (%zu bytes) did not verify\n", wrapped.size());
    std::abort();
  }
  return 0;
}
